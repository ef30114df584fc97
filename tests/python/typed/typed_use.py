"""A small typed use of morvik that mypy must accept; the lines marked
`# type: ignore[...]` must stay errors (warn_unused_ignores says so when they are not)."""

import morvik

half: morvik.Converter = morvik.Converter("half", only="letters, digits")
text: str = half("Ａ１")
data: bytes = morvik.to_full(b"a", protect=["numbers"])
changes: list[morvik.Change] = morvik.check("ａ", "half")
first_line: int = changes[0].line if changes else 0
encoding: str | None = morvik.detect(b"abc")
version: str = morvik.__version__

wrong: bytes = morvik.to_half("x")  # type: ignore[assignment]
morvik.to_half("x", only=5)  # type: ignore[arg-type]
