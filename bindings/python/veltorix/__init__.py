"""Read access to the HLX dictionary of coded nomenclature tables.

A thin layer over the VELTORIX library (``libveltorix.so``, ``VELTORIX.dll``)
through ctypes: every answer is the library's. The library is found from the
``VELTORIX_LIBRARY`` environment variable (a path), else by the system's usual
search, and loaded on the first call.

    >>> import veltorix
    >>> veltorix.label("G09", "75")
    'Paris (75)'

Strings are ``str``; the dictionary's bytes are ISO 8859-1 with the byte 0x92
as ’. Each call hands the library its own writable copies of the names, which
the library trims of trailing spaces, and buffers that hold any string.
"""

from __future__ import annotations

import operator
from ctypes import Array, byref, c_char, c_ushort, create_string_buffer
from typing import Iterator, List, NamedTuple, Optional, Tuple

from . import _native
from ._charset import decode, encode

__all__ = [
    "Record",
    "TableInfo",
    "TableNotFound",
    "Version",
    "info",
    "label",
    "load_status",
    "record",
    "records",
    "tables",
    "to_editable",
    "version",
]


class TableNotFound(LookupError):
    """The dictionary has no table of that name."""

    def __init__(self, table: str) -> None:
        super().__init__(f"the dictionary has no table {table!r}")
        self.table = table


class Record(NamedTuple):
    """A record of a table, its strings as stored."""

    code: str
    q1: str
    q2: str
    label: str


class TableInfo(NamedTuple):
    """What a table holds."""

    description: str
    field: str
    records: int
    largest_record_size: int


class Version(NamedTuple):
    """The dictionary's version and checksum labels and its number of tables."""

    label: str
    checksum: str
    table_count: int


def _name(text: str, what: str) -> "Array[c_char]":
    """A writable NUL-terminated copy of a name, for the library to trim."""
    if not isinstance(text, str):
        raise TypeError(f"{what} must be str, not {type(text).__name__}")
    data = encode(text, what)
    if b"\0" in data:
        raise ValueError(f"{what} {text!r} holds a NUL character")
    return create_string_buffer(data)


def _buffer() -> "Array[c_char]":
    return create_string_buffer(_native.STRING_MAX)


def _check(result: int, table: str = "") -> None:
    if result == _native.OK:
        return
    if result == _native.TABLE_NOT_FOUND:
        raise TableNotFound(table)
    if result == _native.OUT_OF_MEMORY:
        raise MemoryError("out of memory loading the dictionary or indexing a table; try again")
    if result == _native.BAD_ARGUMENT:
        raise ValueError("the library refused an argument (result 15)")
    raise RuntimeError(f"the library returned the unexpected result {result}")


def label(table: str, code: str, q1: str = "", q2: str = "") -> Optional[str]:
    """The label of a code, or None when the table has no such record."""
    lib = _native.library()
    status, length, out = c_ushort(), c_ushort(), _buffer()
    result = lib.ZEVTAB_LectureLibelle(
        byref(status), _name(table, "table"), _name(code, "code"),
        _name(q1, "q1"), _name(q2, "q2"), byref(length), out)
    if result == _native.NO_RECORD:
        return None
    _check(result, table)
    return decode(out.raw[:length.value])


def record(table: str, position: int) -> Optional[Record]:
    """The record at a position (1 for the first), or None when there is none."""
    lib = _native.library()
    if isinstance(position, bool):
        # True is an int to Python, and would be position 1.
        raise TypeError("position must be int, not bool")
    position = operator.index(position)
    # The library reads a 16-bit position; one it cannot see is asked as 0,
    # which no record has.
    slot = position if 0 <= position <= 0xFFFF else 0
    status, length = c_ushort(), c_ushort()
    code, q1, q2, out = _buffer(), _buffer(), _buffer(), _buffer()
    result = lib.ZEVTAB_LectureEnregistrement(
        byref(status), _name(table, "table"), slot, code, q1, q2, byref(length), out)
    if result == _native.NO_RECORD:
        return None
    _check(result, table)
    return Record(decode(code.value), decode(q1.value), decode(q2.value),
                  decode(out.raw[:length.value]))


def records(table: str) -> Iterator[Record]:
    """The records of a table, in dictionary order.

    An unknown table raises TableNotFound here, not on the first ``next``.
    """
    first = record(table, 1)

    def walk() -> Iterator[Record]:
        position, current = 1, first
        while current is not None:
            yield current
            position += 1
            current = record(table, position)

    return walk()


def info(table: str) -> TableInfo:
    """A table's description, field description, record count and largest record size.

    LookupError (not TableNotFound) when the table is there but the catalogue
    tables hold no record for it.
    """
    lib = _native.library()
    status, count, largest = c_ushort(), c_ushort(), c_ushort()
    description, field = _buffer(), _buffer()
    result = lib.ZEVTAB_InfosSurTable(
        byref(status), _name(table, "table"), description, field, byref(count), byref(largest))
    if result == _native.NO_RECORD:
        raise LookupError(f"the dictionary's catalogue does not describe table {table!r}")
    _check(result, table)
    return TableInfo(decode(description.value), decode(field.value), count.value, largest.value)


def _version_tables() -> Tuple[int, Version]:
    lib = _native.library()
    status, count = c_ushort(), c_ushort()
    text, checksum = _buffer(), _buffer()
    _check(lib.ZEVTAB_VersionTables(byref(status), text, checksum, byref(count)))
    return status.value, Version(decode(text.value), decode(checksum.value), count.value)


def version() -> Version:
    """The dictionary's version and checksum labels (empty when missing) and table count."""
    return _version_tables()[1]


def load_status() -> int:
    """0 when the dictionary file was read and accepted, else why the built-in copy answers."""
    return _version_tables()[0]


def tables() -> List[str]:
    """The names of the tables that the catalogue table NOM_TABLE lists, in its order."""
    return [r.code for r in records("NOM_TABLE")]


# The longest text the conversion takes: the library refuses 32,768 bytes or more.
_EDITABLE_MAX = 32767


def to_editable(data: bytes) -> bytes:
    """ISO 8859-1 bytes converted into editable text by the library."""
    if isinstance(data, str):
        raise TypeError("to_editable takes bytes, not str")
    source = bytes(memoryview(data))
    if len(source) > _EDITABLE_MAX:
        # The library refuses 32,768..65,535 bytes, and would see only the low
        # 16 bits of a longer length.
        raise ValueError(f"to_editable takes at most {_EDITABLE_MAX:,} bytes,"
                         f" not {len(source):,}")
    out = create_string_buffer(len(source) + 1)
    result = _native.library().ZEVTAB_ISO8859EnEditable(source, len(source), out)
    if result == _native.NO_RECORD:
        return b""
    _check(result)
    return out.raw[:len(source)]
