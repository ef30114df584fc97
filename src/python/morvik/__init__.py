"""Conversion between half-width (ASCII) characters and their full-width forms.

The compiled module, morvik._morvik, does the work; this package names what it
offers. ``import morvik.pandas`` adds the ``.morvik`` accessor to pandas (and dask)
Series.
"""

from morvik._morvik import Change, Converter, __version__, check, detect, fold, settings, to_full, to_half
from morvik._morvik import __doc__ as __doc__  # noqa: F401  (help(morvik) shows the full text)

__all__ = ["Change", "Converter", "check", "detect", "fold", "settings", "to_full", "to_half", "__version__"]
