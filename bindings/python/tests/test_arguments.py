"""What the wrapper refuses, and the buffers and widths it hands the library."""

import ctypes
from ctypes import byref, c_uint, c_ushort, create_string_buffer

import pytest

import veltorix
from veltorix import _native
from veltorix._charset import decode, encode


@pytest.mark.parametrize("args", [
    ("G09\0", "75"),
    ("G09", "7\x005"),
    ("G09", "75", "\0"),
    ("G09", "75", "", "x\0"),
])
def test_a_nul_in_a_name_is_refused(args):
    # The library would read the name only up to the NUL.
    with pytest.raises(ValueError, match="NUL"):
        veltorix.label(*args)


@pytest.mark.parametrize("query", [
    lambda: veltorix.label("G09", "€"),
    lambda: veltorix.label("G\u2018", "75"),
    lambda: veltorix.info("G09\U0001F600"),
    lambda: veltorix.record("Ā", 1),
])
def test_a_character_with_no_byte_is_refused(query):
    with pytest.raises(ValueError, match="no byte in ISO 8859-1"):
        query()


@pytest.mark.parametrize("query", [
    lambda: veltorix.label(b"G09", "75"),
    lambda: veltorix.label("G09", 75),
    lambda: veltorix.info(None),
    lambda: veltorix.record("G09", "2"),
    lambda: veltorix.record("G09", 2.0),
    lambda: veltorix.record("G09", True),     # an int to Python, but no position
    lambda: veltorix.record("G09", False),
    lambda: veltorix.to_editable("Paris"),
])
def test_wrong_types_are_refused(query):
    with pytest.raises(TypeError):
        query()


def test_names_can_only_pass_as_writable_buffers():
    # The library trims names in place: an immutable bytes object must never
    # reach it, so the declarations refuse one.
    lib = _native.library()
    status, length, out = c_ushort(), c_ushort(), create_string_buffer(_native.STRING_MAX)
    with pytest.raises(ctypes.ArgumentError):
        lib.ZEVTAB_LectureLibelle(byref(status), b"G09 ", create_string_buffer(b"75"),
                                  create_string_buffer(b""), create_string_buffer(b""),
                                  byref(length), out)


def test_the_library_trims_the_copy_it_was_given():
    lib = _native.library()
    table = create_string_buffer(b"G09   ")
    status, count, largest = c_ushort(), c_ushort(), c_ushort()
    text, field = create_string_buffer(_native.STRING_MAX), create_string_buffer(_native.STRING_MAX)
    assert lib.ZEVTAB_InfosSurTable(byref(status), table, text, field,
                                    byref(count), byref(largest)) == 0
    assert table.raw == b"G09\0\0\0\0"


def test_the_library_writes_16_bits_through_each_pointer():
    # Why status, lengths and counts are c_ushort: a wider slot keeps its
    # upper bytes as they were.
    lib = _native.library()
    status, count = c_uint(0xFFFFFFFF), c_uint(0xFFFFFFFF)
    text, checksum = create_string_buffer(_native.STRING_MAX), create_string_buffer(_native.STRING_MAX)
    to_u16 = ctypes.POINTER(c_ushort)
    assert lib.ZEVTAB_VersionTables(ctypes.cast(byref(status), to_u16), text, checksum,
                                    ctypes.cast(byref(count), to_u16)) == 0
    assert status.value == 0xFFFF0000 | veltorix.load_status()
    assert count.value == 0xFFFF0000 | veltorix.version().table_count


def test_every_function_is_declared_with_16_bit_results():
    lib = _native.library()
    for name in _native.PROTOTYPES:
        assert getattr(lib, name).restype is c_ushort


@pytest.mark.parametrize("data, expected", [
    (b"", b""),
    (b"Paris", b"Paris"),
    (bytes([0xD9, 0xDA, 0xDB, 0xDC]), bytes([0xDA, 0xDB, 0xDC, 0xDC])),
    ("Codes départements".encode("latin-1"), "Codes départements".encode("latin-1")),
    (b"ab\0cd", b"ab\0cd"),                    # a NUL is an ordinary byte
    (bytearray(b"G09"), b"G09"),
    (memoryview(b"\x92x"), b"\x92x"),
    (b"a" * 32767, b"a" * 32767),
])
def test_to_editable(data, expected):
    assert veltorix.to_editable(data) == expected


def test_to_editable_changes_only_the_three_u_letters():
    converted = veltorix.to_editable(bytes(range(256)))
    changed = {i: b for i, b in enumerate(converted) if b != i}
    assert changed == {0xD9: 0xDA, 0xDA: 0xDB, 0xDB: 0xDC}


def test_to_editable_round_trip_of_every_label():
    # Every label goes back to its bytes, and the dictionary's labels hold no
    # U with grave, acute or circumflex: their editable text is themselves.
    for table in veltorix.tables():
        for r in veltorix.records(table):
            data = encode(r.label)
            assert decode(data) == r.label
            assert veltorix.to_editable(data) == data


@pytest.mark.parametrize("length", [32768, 65535, 0x10000, 0x10005])
def test_to_editable_refuses_what_the_library_cannot_take(length):
    # 32,768..65,535: the library's 15. Longer: its 16-bit length would see
    # only the low bits (0x10005 as 5 bytes), so the wrapper refuses first and
    # names the limit.
    with pytest.raises(ValueError, match=f"at most 32,767 bytes, not {length:,}"):
        veltorix.to_editable(b"a" * length)
