"""Conversion between half-width (ASCII) characters and their full-width forms."""

import os
from typing import Iterable, NamedTuple, TypeVar, Union

__version__: str

_Text = TypeVar("_Text", str, bytes)
# A list of class names, or one comma-separated str.
_Classes = Union[str, Iterable[str], None]

class Change(NamedTuple):
    """One character, or sequence of characters, that a conversion changes."""
    line: int
    column: int
    from_: str
    to: str

def to_half(
    text: _Text,
    *,
    only: _Classes = None,
    exclude: _Classes = None,
    add: _Classes = None,
    keep: str = "",
    protect: _Classes = (),
    unicode: bool = False,
    syntax: str | None = None,
) -> _Text: ...

def to_full(
    text: _Text,
    *,
    only: _Classes = None,
    exclude: _Classes = None,
    add: _Classes = None,
    keep: str = "",
    period: str = "ideographic",
    protect: _Classes = (),
    unicode: bool = False,
    syntax: str | None = None,
) -> _Text: ...

def fold(
    text: _Text,
    *,
    only: _Classes = None,
    exclude: _Classes = None,
    keep: str = "",
    protect: _Classes = (),
) -> _Text: ...

def check(
    text: Union[str, bytes],
    direction: str,
    *,
    only: _Classes = None,
    exclude: _Classes = None,
    add: _Classes = None,
    keep: str = "",
    period: str | None = None,
    protect: _Classes = (),
    unicode: bool = False,
    syntax: str | None = None,
) -> list[Change]: ...

def detect(data: bytes) -> str | None: ...

class Converter:
    def __init__(
        self,
        direction: str,
        *,
        only: _Classes = None,
        exclude: _Classes = None,
        add: _Classes = None,
        keep: str = "",
        period: str | None = None,
        protect: _Classes = (),
        unicode: bool = False,
        syntax: str | None = None,
    ) -> None: ...
    @staticmethod
    def from_settings(path: str | os.PathLike[str], direction: str | None = None) -> Converter: ...
    @property
    def direction(self) -> str: ...
    def __call__(self, text: _Text, /) -> _Text: ...
    def convert(self, text: _Text, /) -> _Text: ...
    def check(self, text: Union[str, bytes]) -> list[Change]: ...

# A settings file's keys that apply to a path: str, list[str] or bool values.
def settings(path: str | os.PathLike[str]) -> dict[str, str | list[str] | bool]: ...
