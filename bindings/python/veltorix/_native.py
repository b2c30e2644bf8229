"""The library and its five functions, declared as the C header declares them.

Every string argument but the conversion's source takes only a ctypes
character buffer (``create_string_buffer``), never a ``bytes`` object, whose
memory the library's in-place trimming would change behind Python's back
(ctypes' own ``POINTER(c_char)`` lets ``bytes`` through). The results, the
status, the lengths and the counts are ``c_ushort``, the library's 16-bit
values.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import sys
import threading
from ctypes import POINTER, c_char, c_char_p, c_uint, c_ushort
from typing import Any, Optional

# A buffer of this many bytes holds any string of any dictionary.
STRING_MAX = 521

# Result codes.
OK = 0
TABLE_NOT_FOUND = 12
OUT_OF_MEMORY = 14
BAD_ARGUMENT = 15
NO_RECORD = 255


class _Buffer:
    """A writable character buffer argument."""

    @classmethod
    def from_param(cls, value: Any) -> Any:
        if isinstance(value, ctypes.Array) and value._type_ is c_char:
            return value
        raise TypeError(f"a ctypes character buffer is needed, not {type(value).__name__}")


_u16 = POINTER(c_ushort)
_str = _Buffer

# name: argument types, as in include/veltorix.h
PROTOTYPES = {
    "ZEVTAB_VersionTables": (_u16, _str, _str, _u16),
    "ZEVTAB_InfosSurTable": (_u16, _str, _str, _str, _u16, _u16),
    "ZEVTAB_LectureLibelle": (_u16, _str, _str, _str, _str, _u16, _str),
    "ZEVTAB_LectureEnregistrement": (_u16, _str, c_uint, _str, _str, _str, _u16, _str),
    # The source is const: a bytes object may pass.
    "ZEVTAB_ISO8859EnEditable": (c_char_p, c_uint, _str),
}

if sys.platform == "win32":
    # __stdcall on 32-bit Windows; the one convention of 64-bit Windows.
    _Loader: Any = ctypes.WinDLL
    _NAMES = ("VELTORIX.dll",)
else:
    _Loader = ctypes.CDLL
    # The SONAME first: the library's package installs it without the
    # development link libveltorix.so.
    _NAMES = ("libveltorix.so.5", "libveltorix.so")

_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None


def _open() -> ctypes.CDLL:
    path = os.environ.get("VELTORIX_LIBRARY")
    if path:
        return _Loader(path)
    errors = []
    for name in _NAMES:
        try:
            return _Loader(name)
        except OSError as e:
            errors.append(str(e))
    # The linker's cache knows the installed library by its versioned name.
    found = ctypes.util.find_library("veltorix")
    if found:
        return _Loader(found)
    raise OSError(
        "the VELTORIX library cannot be loaded (set VELTORIX_LIBRARY to its path): "
        + "; ".join(errors)
    )


def library() -> ctypes.CDLL:
    """The library, loaded on first use, with its functions declared."""
    global _library
    if _library is not None:
        return _library
    with _lock:
        if _library is None:
            lib = _open()
            for name, argtypes in PROTOTYPES.items():
                function = getattr(lib, name)
                function.argtypes = argtypes
                function.restype = c_ushort
            _library = lib
        return _library
