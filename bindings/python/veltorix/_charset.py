"""The dictionary's bytes and Python strings.

Dictionary text is ISO 8859-1, one byte a character, with one byte of
Windows-1252 in use: 0x92, the right single quotation mark. Every byte stands
for the character of the same number, except 0x92, which stands for U+2019
(’). Back to bytes, U+0000..U+00FF give their own byte and U+2019 gives 0x92;
any other character has no byte. This is the mapping of the zev tool.
"""

_QUOTE_BYTE = 0x92
_QUOTE = "\u2019"

def decode(data: bytes) -> str:
    """Dictionary bytes as a string."""
    return data.decode("latin-1").translate({_QUOTE_BYTE: _QUOTE}) if data else ""


def encode(text: str, what: str = "string") -> bytes:
    """A string as dictionary bytes; ValueError for a character with no byte."""
    try:
        return text.replace(_QUOTE, chr(_QUOTE_BYTE)).encode("latin-1")
    except UnicodeEncodeError as e:
        c = text[e.start]
        raise ValueError(
            f"{what} {text!r}: the character U+{ord(c):04X} ({c}) has no byte in ISO 8859-1"
        ) from None
