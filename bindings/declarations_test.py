"""Each binding declares the five functions and the constants as include/veltorix.h does.

Every parameter is reduced to its kind: "u16*" (a 16-bit value the library
writes through a pointer), "str" (a pointer to characters) or "u32" (a 32-bit
value), and every result to its width; the kinds of each binding must be the
header's, in the header's order. Run by bindings/test.sh, or:
/usr/bin/python3 -m pytest bindings/declarations_test.py
"""

import re
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bindings" / "python"))


def kinds(params, rules):
    out = []
    for p in params:
        matches = [kind for pattern, kind in rules if re.search(pattern, p)]
        out.append(matches[0] if matches else f"? {p.strip()}")
    return out


def header():
    text = (ROOT / "include" / "veltorix.h").read_text(encoding="latin-1")
    found = re.findall(r"ZEVTAB_EXPORT (unsigned short) ZEVTAB_CALL\s+(ZEVTAB_\w+)\(([^)]*)\);", text)
    rules = [(r"unsigned short \*", "u16*"), (r"char \*", "str"), (r"^\s*unsigned int \w+$", "u32")]
    return {name: (["u16"], kinds(params.split(","), rules)) for _, name, params in found}


def python():
    from ctypes import c_char_p, c_uint
    from veltorix import _native
    kind = {_native._u16: "u16*", _native._str: "str", c_char_p: "str", c_uint: "u32"}
    # The result type is set where the library is loaded: read it there.
    source = (ROOT / "bindings/python/veltorix/_native.py").read_text()
    result = ["u16"] if "function.restype = c_ushort" in source else ["?"]
    return {name: (result, [kind.get(t, f"? {t}") for t in types])
            for name, types in _native.PROTOTYPES.items()}


def csharp():
    text = (ROOT / "bindings/dotnet/Veltorix.cs").read_text(encoding="utf-8")
    found = re.findall(r"\[DllImport\(Library, CallingConvention = CallingConvention\.StdCall"
                       r"[^\]]*\]\s*public static extern (\w+) (ZEVTAB_\w+)\(([^)]*)\);", text)
    rules = [(r"^\s*(out|ref) ushort \w+$", "u16*"), (r"^\s*byte\[\] \w+$", "str"),
             (r"^\s*uint \w+$", "u32")]
    return {name: (["u16" if result == "ushort" else result],
                   kinds(re.sub(r"\[(In|Out)[^\]]*\]\s*", "", params).split(","), rules))
            for result, name, params in found}


def pascal():
    text = (ROOT / "bindings/pascal/veltorix.pas").read_text(encoding="latin-1")
    found = re.findall(r"function (ZEVTAB_\w+)\(([^)]*)\):\s*(\w+);\s*stdcall;\s*external VeltorixLibrary;",
                       text)
    rules = [(r"^out .*: Word$", "u16*"), (r": PAnsiChar$", "str"), (r"^\w+: LongWord$", "u32")]
    out = {}
    for name, params, result in found:
        params = " ".join(params.split())
        expanded = []
        for group in params.split(";"):
            names, type_ = group.strip().rsplit(":", 1)
            mode = "out " if names.startswith("out ") else ""
            for n in names.replace("out ", "").split(","):
                expanded.append(f"{mode}{n.strip()}:{type_}")
        out[name] = (["u16" if result == "Word" else result], kinds(expanded, rules))
    return out


def vb(variant):
    text = (ROOT / "bindings/vb/Veltorix.bas").read_text(encoding="latin-1").replace(" _\r\n", " ")
    text = text.replace(" _\n", " ")
    part = text.split("#If VBA7 Then")[1].split("#End If")[0].split("#Else")
    block = part[0] if variant == "VBA7" else part[1]
    keyword = "Declare PtrSafe Function" if variant == "VBA7" else "Declare Function"
    found = re.findall(keyword + r' (ZEVTAB_\w+) Lib "VELTORIX\.dll" \(\s*(.*?)\) As (\w+)\r?$',
                       block, re.M)
    rules = [(r"^\s*ByRef \w+ As Integer$", "u16*"), (r"^\s*ByVal \w+ As String$", "str"),
             (r"^\s*ByVal \w+ As Long$", "u32")]
    return {name: (["u16" if result == "Integer" else result], kinds(params.split(","), rules))
            for name, params, result in found}


BINDINGS = {
    "python": python,
    "csharp": csharp,
    "pascal": pascal,
    "vb6": lambda: vb("VB6"),
    "vba7": lambda: vb("VBA7"),
}


def header_constants():
    text = (ROOT / "include" / "veltorix.h").read_text(encoding="latin-1")
    return {name: int(value) for name, value in
            re.findall(r"#define ((?:ZEVTAB|VELTORIX)_[A-Z_]+) +(\d+)\b", text)}


def snake(name):
    return re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).upper()


def canonical(name):
    name = snake(name) if not name.isupper() else name
    return "VELTORIX_STRING_MAX" if name == "STRING_MAX" else (
        name if name.startswith(("ZEVTAB_", "VELTORIX_")) else "ZEVTAB_" + name)


def constants(binding):
    if binding == "python":
        from veltorix import _native
        found = {n: v for n, v in vars(_native).items() if n.isupper() and isinstance(v, int)}
    else:
        path, pattern = {
            "csharp": ("dotnet/Veltorix.cs", r"public const (?:ushort|int) (\w+) = (\d+);"),
            "pascal": ("pascal/veltorix.pas", r"^\s*(\w+) = (\d+);"),
            "vb6": ("vb/Veltorix.bas", r"^Public Const (\w+) As (?:Integer|Long) = (\d+)\r?$"),
        }[binding]
        text = (ROOT / "bindings" / path).read_text(encoding="latin-1")
        found = {n: int(v) for n, v in re.findall(pattern, text, re.M)}
    return {canonical(n): v for n, v in found.items()}


@pytest.mark.parametrize("binding", ["python", "csharp", "pascal", "vb6"])
def test_constants_are_the_headers(binding):
    declared, expected = constants(binding), header_constants()
    assert {"VELTORIX_STRING_MAX", "ZEVTAB_TABLE_NOT_FOUND", "ZEVTAB_NO_RECORD"} <= set(declared)
    assert declared == {n: expected.get(n) for n in declared}


def test_the_header_declares_five_functions():
    assert len(header()) == 5


@pytest.mark.parametrize("binding", BINDINGS)
def test_declarations_match_the_header(binding):
    assert BINDINGS[binding]() == header()
