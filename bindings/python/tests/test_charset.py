"""The wrapper's strings against zev's, which maps the same bytes the same way.

VELTORIX_ZEV names the zev program built with the library under test; the
tests are skipped without it.
"""

import os
import subprocess

import pytest

import veltorix
from veltorix._charset import decode, encode

ZEV = os.environ.get("VELTORIX_ZEV")
needs_zev = pytest.mark.skipif(not ZEV, reason="VELTORIX_ZEV is not set")


def zev(*args, stdin=b""):
    return subprocess.run([ZEV, *args], input=stdin, capture_output=True, check=False)


@needs_zev
def test_every_record_reads_as_zev_prints_it():
    done = zev("dump")
    assert done.returncode == 0, done.stderr
    printed = {}
    for line in done.stdout.decode("utf-8").splitlines():
        table, rest = line.split("\t", 1)
        printed.setdefault(table, []).append(rest)
    assert set(veltorix.tables()) == set(printed)
    for table, lines in printed.items():
        assert ["\t".join(r) for r in veltorix.records(table)] == lines, table


@needs_zev
@pytest.mark.parametrize("text", ["A", "é", "ÿ", "\x7f", "’", "\x92", "l’été"])
def test_a_character_gives_the_byte_zev_writes(text, tmp_path):
    # zev import writes the bytes of a UTF-8 line into a dictionary file.
    out = tmp_path / "DICO-FR.ZEV"
    done = zev("import", "--force", "-", "-o", str(out), stdin=f"G09\tX\t\t\t1\t{text}\n".encode("utf-8"))
    assert done.returncode == 0, done.stderr
    written = out.read_bytes().split(b"\r\n")[0].split(b"\t")[-1]
    assert encode(text) == written
    assert decode(written) == text.replace("\x92", "’")


@needs_zev
@pytest.mark.parametrize("text", ["€", "\u2018", "Ā", "\U0001F600"])
def test_a_character_zev_refuses_is_refused(text, tmp_path):
    done = zev("import", "--force", "-", "-o", str(tmp_path / "DICO-FR.ZEV"), stdin=f"G09\tX\t\t\t1\t{text}\n".encode("utf-8"))
    assert done.returncode == 2 and b"has no byte" in done.stderr
    with pytest.raises(ValueError, match="has no byte in ISO 8859-1"):
        encode(text)
