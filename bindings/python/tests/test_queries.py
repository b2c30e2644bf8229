"""The wrapper's answers, against the library's built-in dictionary.

The library reads the machine's dictionary file when there is one: run
through tests/isolated.sh (bindings/test.sh does), so the built-in text answers.
"""

import re
from concurrent.futures import ThreadPoolExecutor

import pytest

import veltorix
from veltorix import Record, TableInfo


@pytest.mark.parametrize("args, expected", [
    (("G09", "75"), "Paris (75)"),
    (("G09   ", "75 "), "Paris (75)"),          # trailing spaces: trimmed by the library
    (("G09", " 75"), None),                     # a leading space stays
    (("G09", "76x"), None),
    (("G102", "30", "3"), "Zone B"),
    (("G102", "30", "1"), "Zone C"),
    (("G102", "30"), None),                     # no stored wildcard
    (("G102", "99"), "Non définie"),            # stored first qualifier "*"
    (("G102", "99", "anything"), "Non définie"),
    (("G100", "75"), "Psychiatrie de l’enfant et de l'adolescent"),   # the byte 0x92
])
def test_label(args, expected):
    assert veltorix.label(*args) == expected


def test_caller_names_are_left_as_they_were():
    table, code = "G09  ", "75  "
    assert veltorix.label(table, code) == "Paris (75)"
    assert (table, code) == ("G09  ", "75  ")


@pytest.mark.parametrize("query", [
    lambda t: veltorix.label(t, "75"),
    lambda t: veltorix.record(t, 1),
    lambda t: veltorix.records(t),            # raises at the call, before iteration
    lambda t: veltorix.info(t),
])
@pytest.mark.parametrize("table", ["G10", "g09", ""])
def test_unknown_table(query, table):
    with pytest.raises(veltorix.TableNotFound) as raised:
        query(table)
    assert isinstance(raised.value, LookupError)
    assert raised.value.table == table


@pytest.mark.parametrize("table, position, expected", [
    ("G09", 1, Record("00", "", "", "TEST ZEV-HLX (00)")),
    ("G09", 2, Record("01", "", "", "Ain (01)")),
    ("G09", 118, Record("99", "", "", "TEST CNDA (99)")),
    ("G102", 20, Record("99", "*", "", "Non définie")),     # qualifiers as stored
    ("G09", 0, None),
    ("G09", 119, None),
    ("G09", 0x10002, None),   # not record 2: the library would see only the low 16 bits
    ("G09", 0x10000, None),
    ("G09", -1, None),
])
def test_record(table, position, expected):
    assert veltorix.record(table, position) == expected


def test_records_walk_the_whole_table_in_order():
    rows = list(veltorix.records("G09"))
    assert len(rows) == veltorix.info("G09").records == 118
    assert rows[1] == veltorix.record("G09", 2)
    assert rows[-1].label == "TEST CNDA (99)"


@pytest.mark.parametrize("table, expected", [
    ("G09", TableInfo("Codes départements", "Département", 118, 44)),
    ("NOM_TABLE  ", TableInfo("Noms des tables", "Nom de la table", 29, 48)),
])
def test_info(table, expected):
    assert veltorix.info(table) == expected


def test_version():
    v = veltorix.version()
    assert v.label == "Version : 01.07 - 06/11/2001"
    assert re.fullmatch(r"SHA-1 : [0-9A-F]{40}", v.checksum)
    assert v.table_count == 29


def test_load_status_says_the_built_in_text_answers():
    assert veltorix.load_status() == 2, "run through tests/isolated.sh: a dictionary file was read"


def test_tables_are_the_codes_of_nom_table():
    names = veltorix.tables()
    assert names == [r.code for r in veltorix.records("NOM_TABLE")]
    assert names[:2] == ["NOM_TABLE", "NOM_CHAMP"]
    assert "G09" in names and "G999" in names and "G10" not in names
    for name in names:
        veltorix.info(name)   # every listed table is found


def test_threads_share_one_load():
    with ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(lambda _: veltorix.label("G09", "75"), range(400)))
    assert set(answers) == {"Paris (75)"}
