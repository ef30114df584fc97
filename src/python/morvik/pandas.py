"""The ``.morvik`` accessor of pandas Series, and of dask Series when dask is installed.

    >>> import pandas as pd
    >>> import morvik.pandas
    >>> pd.Series(["ＡＢＣ", None, "ｘ１"]).morvik.to_half().tolist()
    ['ABC', None, 'x1']

Each method takes the options of ``morvik.to_half`` and ``morvik.to_full``. Missing
values (None, NaN, pd.NA) stay as they are, as with ``Series.str``; str values are
converted together in one call, not one Python call per value; bytes (UTF-8) one by
one.
"""

from __future__ import annotations

from typing import Any, Callable

import pandas as _pd

import morvik as _morvik

__all__ = ["MorvikAccessor"]


def _convert_values(values: _pd.Series, direction: str, options: dict[str, Any]) -> _pd.Series:
    converter = _morvik.Converter(direction, **options)
    missing = values.isna()
    present = values[~missing]
    texts = present.tolist()
    converted: list[Any] | None = None
    if texts and all(type(text) is str for text in texts):
        # One text of all the values, a line each: nothing converts across a line
        # break, and no directive (morvik-...) is there to reach from one to the next.
        joined = "\n".join(texts)
        if "morvik-" not in joined and not any("\n" in text or "\r" in text for text in texts):
            parts = converter(joined).split("\n")
            if len(parts) == len(texts):
                converted = parts
    if converted is None:
        converted = [converter(text) for text in texts]
    result = values.copy()
    if len(converted):
        result[~missing] = _pd.Series(converted, index=present.index, dtype=values.dtype)
    return result


def _direction(direction: str) -> Callable[..., Any]:
    def convert(self: MorvikAccessor, **options: Any) -> Any:
        return self._convert(direction, options)

    convert.__name__ = convert.__qualname__ = f"to_{direction}" if direction in ("half", "full") else direction
    convert.__doc__ = (f"The Series converted by morvik.Converter({direction!r}, **options); missing "
                       "values stay as they are.")
    return convert


@_pd.api.extensions.register_series_accessor("morvik")
class MorvikAccessor:
    """``s.morvik.to_half(**options)``, ``s.morvik.to_full(**options)``, ``s.morvik.fold(**options)``: a Series of str
    (or UTF-8 bytes) converted, its missing values kept."""

    # One line per direction of morvik.Converter.
    to_half = _direction("half")
    to_full = _direction("full")
    fold = _direction("fold")

    def __init__(self, series: Any) -> None:
        self._series = series

    def _convert(self, direction: str, options: dict[str, Any]) -> Any:
        _morvik.Converter(direction, **options)  # bad options fail here, before any work
        return _convert_values(self._series, direction, options)


def _convert_partition(partition: _pd.Series, direction: str, options: dict[str, Any]) -> _pd.Series:
    return _convert_values(partition, direction, options)


class DaskMorvikAccessor(MorvikAccessor):
    """The same for a dask Series, partition by partition on the workers."""

    def _convert(self, direction: str, options: dict[str, Any]) -> Any:
        _morvik.Converter(direction, **options)
        series = self._series
        return series.map_partitions(_convert_partition, direction, options, meta=series._meta)


try:
    import dask.dataframe as _dd
except ImportError:  # dask is optional
    pass
else:
    _dd.extensions.register_series_accessor("morvik")(DaskMorvikAccessor)
