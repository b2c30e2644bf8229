// Telling rows of the built-in dictionary, through the exports of the built
// library. Each test case runs in a process of its own and no dictionary file
// is installed where these run, so every answer comes from the built-in text
// and every answered call writes the status 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "support/fakes.h"
#include "veltorix.h"

namespace {

using veltorix::test::sha1_hex;

// A caller's writable string buffer, filled with `s`.
struct Buffer {
    // The text must fit in VELTORIX_STRING_MAX bytes, its terminator included: strcpy checks no
    // bounds. Bytes after the terminator stay uninitialised.
    explicit Buffer(const char* s) { std::strcpy(bytes, s); }
    // Copies up to the first NUL, so a later call that rewrites the buffer does not change a
    // string already taken.
    std::string str() const { return bytes; }
    // Writable storage is needed even for inputs, because the exports trim names in place and the
    // rows hold string literals.
    char bytes[VELTORIX_STRING_MAX];
};

// The trimming expected of the library: trailing spaces go, leading ones stay. "75  " becomes
// "75", " 75" is unchanged, and a name of spaces only becomes empty.
std::string trimmed(std::string s)
{
    // The empty check has to come first, since back() on an empty string is undefined.
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// ZEVTAB_LectureLibelle ------------------------------------------------------

struct LabelRow {
    const char* table;
    const char* code;
    const char* q1;
    const char* q2;
    // The export's return value, which tells how the lookup went. The status it writes through its
    // first argument is separate and is the same for all rows.
    unsigned short result;
    const char* label;
    // Counted in bytes without the terminator, trailing spaces included: "Assistant " gives 10.
    unsigned short length;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LabelRow. It names a failing row by its query alone, in quotes that make trailing spaces
// visible.
void PrintTo(const LabelRow& r, std::ostream* os)
{
    *os << '"' << r.table << "\" \"" << r.code << "\" \"" << r.q1 << "\" \"" << r.q2 << '"';
}

class Label : public testing::TestWithParam<LabelRow> {};

TEST_P(Label, OfACode)
{
    const LabelRow& row = GetParam();
    // The label starts as "junk" so that a lookup that finds nothing must empty the buffer itself;
    // left untouched, it would fail against the expected "".
    Buffer table(row.table), code(row.code), q1(row.q1), q2(row.q2), label("junk");
    // No row expects 99, so an output that was never written shows up as a mismatch.
    unsigned short status = 99, length = 99;
    EXPECT_EQ(ZEVTAB_LectureLibelle(&status, table.bytes, code.bytes, q1.bytes, q2.bytes,
                                    &length, label.bytes),
              row.result);
    // Checked for refused lookups too: the status tells how loading the dictionary file went,
    // whatever the query finds.
    EXPECT_EQ(status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(label.str(), row.label);
    EXPECT_EQ(length, row.length);
    // The inputs are trimmed in place; nothing else of them changes.
    EXPECT_EQ(table.str(), trimmed(row.table));
    // For " 75" this expects the leading space to survive, which is also why that row finds no
    // record.
    EXPECT_EQ(code.str(), trimmed(row.code));
    EXPECT_EQ(q1.str(), trimmed(row.q1));
    EXPECT_EQ(q2.str(), trimmed(row.q2));
}

constexpr unsigned short kOk = ZEVTAB_OK;
// The table exists but holds no record for the key or position; kNoTable below means that the
// table name itself was not found.
constexpr unsigned short kNone = ZEVTAB_NO_RECORD;
constexpr unsigned short kNoTable = ZEVTAB_TABLE_NOT_FOUND;

// Some literals are split after a hex escape, as in "fran\xE7" "ais", because the escape takes in
// every hex digit that follows: unsplit, the "a" would become part of it. The wildcard of G102
// "99" covers the first qualifier only, so "", "7" and "*" match there, while a second qualifier
// of "1" finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Builtin, Label,
    testing::Values(
        // G09: codes out of byte order, letter codes sharing a label, case.
        LabelRow{"G09", "75", "", "", kOk, "Paris (75)", 10},
        LabelRow{"G09  ", "75  ", "", "", kOk, "Paris (75)", 10},
        LabelRow{"G09", " 75", "", "", kNone, "", 0},
        LabelRow{"G09", "75", "1", "", kNone, "", 0},
        LabelRow{"G09", "971", "", "", kOk, "Guadeloupe (971)", 16},
        LabelRow{"G09", "9A", "", "", kOk, "Guadeloupe (971)", 16},
        LabelRow{"G09", "9a", "", "", kNone, "", 0},
        LabelRow{"G09", "20", "", "", kNone, "", 0},
        LabelRow{"G09", "2A", "", "", kOk, "Corse-du-Sud (2A)", 17},
        LabelRow{"G09", "00", "", "", kOk, "TEST ZEV-HLX (00)", 17},
        LabelRow{"G09", "98000", "", "", kOk, "Monaco (98000)", 14},
        // G05: both cases of the second letter, but only those stored.
        LabelRow{"G05", "Da", "", "", kOk, "Assistant ", 10},
        LabelRow{"G05", "DA", "", "", kOk, "Assistant ", 10},
        LabelRow{"G05", "dA", "", "", kNone, "", 0},
        LabelRow{"G05", "DS", "", "", kOk, "Pharmacien charg\xE9 de produits sanguins labiles", 46},
        LabelRow{"G05", "Ds", "", "", kNone, "", 0},
        LabelRow{"G05", "D", "", "", kNone, "", 0},
        // G00: lower-case codes of an early list.
        LabelRow{"G00", "fr", "", "", kOk, "fran\xE7" "ais", 8},
        LabelRow{"G00", "FR", "", "", kNone, "", 0},
        LabelRow{"G00", "he", "", "", kNone, "", 0},
        LabelRow{"G00", "iw", "", "", kOk, "h\xE9" "breu", 6},
        // Labels that end with spaces come back with them.
        LabelRow{"G12", "29", "", "", kOk, "Neurochirurgie  ", 16},
        LabelRow{"G08", "6", "", "", kOk, "SIRET/Nom Application/Nom Serveur/N\xB0 Carte   ", 45},
        LabelRow{"G08", "7", "", "", kOk, "FINESS/Nom Application/Nom Serveur/N\xB0 Carte  ", 45},
        LabelRow{"G08", "8", "", "", kOk, "ADELI-Rang/Nom Application/Nom Serveur/N\xB0 Carte  ",
                 49},
        LabelRow{"G17", "00", "", "", kOk, "Lib\xE9ral, exploitant ou commer\xE7" "ant  ", 35},
        LabelRow{"G20", "07", "", "", kOk, "Dipl\xF4me d'Etat de pu\xE9riculture ", 31},
        LabelRow{"G12", "81", "", "", kNone, "", 0},
        // A byte that is no ISO 8859-1 letter, returned unchanged.
        LabelRow{"G100", "75", "", "", kOk, "Psychiatrie de l\x92" "enfant et de l'adolescent", 42},
        // The longest label of the text.
        LabelRow{"G21", "75", "", "", kOk,
                 "Autre soci\xE9t\xE9 (Commandit.-Coop\xE9r.-particuli\xE8re-indivision "
                 "-de fait-en particip.)",
                 80},
        // G102: the key is code and first qualifier; "99" has the wildcard.
        LabelRow{"G102", "30", "1", "", kOk, "Zone C", 6},
        LabelRow{"G102", "30", "3", "", kOk, "Zone B", 6},
        LabelRow{"G102", "30", "1   ", "", kOk, "Zone C", 6},
        LabelRow{"G102", "30", "", "", kNone, "", 0},
        LabelRow{"G102", "30", "2", "", kNone, "", 0},
        LabelRow{"G102", "40", "0", "", kOk, "Zone A", 6},
        LabelRow{"G102", "99", "", "", kOk, "Non d\xE9" "finie", 11},
        LabelRow{"G102", "99", "7", "", kOk, "Non d\xE9" "finie", 11},
        LabelRow{"G102", "99", "*", "", kOk, "Non d\xE9" "finie", 11},
        LabelRow{"G102", "99", "", "1", kNone, "", 0},
        // Gaps and shared labels.
        LabelRow{"G03", "27", "", "", kNone, "", 0},
        LabelRow{"G18", "50", "", "", kOk, "M\xE9" "decin d'assurance", 19},
        LabelRow{"G18", "90", "", "", kOk, "M\xE9" "decin d'assurance", 19},
        // The catalogue and information tables read like any other.
        LabelRow{"NOM_TABLE", "G03", "", "", kOk, "Codes civilit\xE9", 14},
        LabelRow{"NOM_CHAMP", "G06", "", "", kOk, "Code civilit\xE9", 13},
        LabelRow{"G999", "Version", "", "", kOk, "Version : 01.07 - 06/11/2001", 28},
        // Tables that NOM_TABLE does not list.
        LabelRow{"G10", "75", "", "", kNoTable, "", 0},
        LabelRow{"g09", "75", "", "", kNoTable, "", 0}));

// ZEVTAB_LectureEnregistrement -----------------------------------------------

struct PositionRow {
    const char* table;
    // Wider than the 16 bits that count, so that a row can carry high bits, as 0x10002 does.
    unsigned int position;
    unsigned short result;
    const char* code;
    // There is no field for the second qualifier: the test expects it empty for every row.
    const char* q1;
    const char* label;
    unsigned short length;
};

void PrintTo(const PositionRow& r, std::ostream* os)
{
    *os << '"' << r.table << "\" position " << r.position;
}

class Position : public testing::TestWithParam<PositionRow> {};

TEST_P(Position, GivesTheRecordInTextOrder)
{
    const PositionRow& row = GetParam();
    // All four string outputs start as "junk", so a refused position passes only if the call
    // empties each of them.
    Buffer table(row.table), code("junk"), q1("junk"), q2("junk"), label("junk");
    unsigned short status = 99, length = 99;
    EXPECT_EQ(ZEVTAB_LectureEnregistrement(&status, table.bytes, row.position, code.bytes,
                                           q1.bytes, q2.bytes, &length, label.bytes),
              row.result);
    EXPECT_EQ(status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(table.str(), trimmed(row.table));
    EXPECT_EQ(code.str(), row.code);
    EXPECT_EQ(q1.str(), row.q1);
    EXPECT_EQ(q2.str(), "");
    EXPECT_EQ(label.str(), row.label);
    EXPECT_EQ(length, row.length);
}

// Positions count from 1. G09 is probed at both ends: 118 is its last record, 0 and 119 give none.
// 0x10002 keeps 2 in its low 16 bits and so returns the same record as position 2, while 0x10000
// keeps 0 and returns none.
INSTANTIATE_TEST_SUITE_P(
    Builtin, Position,
    testing::Values(
        PositionRow{"G09", 2, kOk, "01", "", "Ain (01)", 8},
        PositionRow{"G09  ", 2, kOk, "01", "", "Ain (01)", 8},
        PositionRow{"G09", 21, kOk, "2A", "", "Corse-du-Sud (2A)", 17},
        PositionRow{"G09", 99, kOk, "97", "", "D\xE9partements d'outre-mer (97)", 29},
        PositionRow{"G09", 100, kOk, "971", "", "Guadeloupe (971)", 16},
        PositionRow{"G09", 101, kOk, "9A", "", "Guadeloupe (971)", 16},
        PositionRow{"G09", 118, kOk, "99", "", "TEST CNDA (99)", 14},
        PositionRow{"G09", 119, kNone, "", "", "", 0},
        PositionRow{"G09", 0, kNone, "", "", "", 0},
        // Only the low 16 bits of the position count.
        PositionRow{"G09", 0x10000, kNone, "", "", "", 0},
        PositionRow{"G09", 0x10002, kOk, "01", "", "Ain (01)", 8},
        PositionRow{"NOM_TABLE", 1, kOk, "NOM_TABLE", "", "Noms des tables", 15},
        PositionRow{"NOM_TABLE", 29, kOk, "G999", "", "Informations fichier", 20},
        PositionRow{"NOM_TABLE", 30, kNone, "", "", "", 0},
        // The wildcard comes back as stored.
        PositionRow{"G102", 20, kOk, "99", "*", "Non d\xE9" "finie", 11},
        PositionRow{"G10", 1, kNoTable, "", "", "", 0}));

// ZEVTAB_InfosSurTable --------------------------------------------------------

struct InfoRow {
    const char* table;
    unsigned short result;
    const char* description;
    const char* field;
    // Also the last valid position of the table: the Position rows find G09's record 118 and
    // nothing at 119.
    unsigned short records;
    // Not the length of the longest label: G21 expects 90 here, while the longest label of the
    // whole text has 80 bytes.
    unsigned short largest;
};

void PrintTo(const InfoRow& r, std::ostream* os) { *os << '"' << r.table << '"'; }

class Infos : public testing::TestWithParam<InfoRow> {};

TEST_P(Infos, DescribeTheTable)
{
    const InfoRow& row = GetParam();
    // Only the table name is an input; both texts start as "junk" so that an unknown table must
    // clear them.
    Buffer table(row.table), description("junk"), field("junk");
    unsigned short status = 99, records = 99, largest = 99;
    EXPECT_EQ(ZEVTAB_InfosSurTable(&status, table.bytes, description.bytes, field.bytes,
                                   &records, &largest),
              row.result);
    EXPECT_EQ(status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_EQ(table.str(), trimmed(row.table));
    EXPECT_EQ(description.str(), row.description);
    EXPECT_EQ(field.str(), row.field);
    EXPECT_EQ(records, row.records);
    EXPECT_EQ(largest, row.largest);
}

// An unknown table must give empty texts and zero for both numbers, not leave the caller's values
// in place.
INSTANTIATE_TEST_SUITE_P(
    Builtin, Infos,
    testing::Values(
        InfoRow{"G09", kOk, "Codes d\xE9partements", "D\xE9partement", 118, 44},
        InfoRow{"G09  ", kOk, "Codes d\xE9partements", "D\xE9partement", 118, 44},
        InfoRow{"NOM_TABLE", kOk, "Noms des tables", "Nom de la table", 29, 48},
        InfoRow{"G999", kOk, "Informations fichier", "Informations fichier", 2, 65},
        InfoRow{"G21", kOk, "Formes juridiques", "Forme juridique", 13, 90},
        InfoRow{"G10", kNoTable, "", "", 0, 0},
        InfoRow{"g09", kNoTable, "", "", 0, 0}));

// ZEVTAB_VersionTables --------------------------------------------------------

TEST(BuiltinVersion, LabelsAndTableCount)
{
    char version[VELTORIX_STRING_MAX] = "", checksum[VELTORIX_STRING_MAX] = "";
    unsigned short status = 99, count = 0;
    ASSERT_EQ(ZEVTAB_VersionTables(&status, version, checksum, &count), ZEVTAB_OK);
    EXPECT_EQ(status, ZEVTAB_FILE_NOT_OPENED);
    EXPECT_STREQ(version, "Version : 01.07 - 06/11/2001");
    // The same 29 as the record count of NOM_TABLE, which lists itself as its first record.
    EXPECT_EQ(count, 29);
    const std::string label = checksum;
    // 8 characters of prefix plus 40 hex digits for the 20 bytes of a SHA-1 digest. An ASSERT,
    // because the substr calls below rely on the length.
    ASSERT_EQ(label.size(), 48u);
    EXPECT_EQ(label.substr(0, 8), "SHA-1 : ");
    // Checks the form only, upper-case digits included; the next test compares the value.
    EXPECT_EQ(label.substr(8).find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

// The checksum label is the digest of the text that the library serves: every
// record, table by table in the catalogue's order, written back as a line of
// dictionary text, the Checksum line left out.
TEST(BuiltinVersion, ChecksumIsTheDigestOfTheDictionaryServed)
{
    char version[VELTORIX_STRING_MAX], checksum[VELTORIX_STRING_MAX];
    unsigned short status, count;
    ASSERT_EQ(ZEVTAB_VersionTables(&status, version, checksum, &count), ZEVTAB_OK);

    std::string text;
    // The code of the catalogue's record t is the name of table t. NOM_TABLE is itself record 1,
    // so its own lines enter the text first.
    for (unsigned t = 1; t <= count; ++t) {
        Buffer catalogue("NOM_TABLE"), name(""), q1(""), q2(""), description("");
        unsigned short length;
        ASSERT_EQ(ZEVTAB_LectureEnregistrement(&status, catalogue.bytes, t, name.bytes, q1.bytes,
                                               q2.bytes, &length, description.bytes),
                  ZEVTAB_OK);
        Buffer field("");
        // Set by the call below and then used as the bound of the inner loop.
        unsigned short records = 0, largest;
        // Overwrites the description read from the catalogue, which is not needed here: that label
        // enters the text when NOM_TABLE's own records are read.
        ASSERT_EQ(ZEVTAB_InfosSurTable(&status, name.bytes, description.bytes, field.bytes,
                                       &records, &largest),
                  ZEVTAB_OK)
            << name.str();
        for (unsigned p = 1; p <= records; ++p) {
            Buffer code(""), label("");
            // q1 and q2 are shared with the outer loop, but this call fills them anew for each
            // record. The ASSERT stops at the first failed read, as a digest over partial text
            // would say nothing.
            ASSERT_EQ(ZEVTAB_LectureEnregistrement(&status, name.bytes, p, code.bytes, q1.bytes,
                                                   q2.bytes, &length, label.bytes),
                      ZEVTAB_OK);
            // This record carries the digest itself, which cannot be part of the text it is
            // computed from.
            if (code.str() == "Checksum")
                continue;
            // Six fields parted by tabs, with CR LF at the end: "G09", "75", two empty qualifiers,
            // "10", "Paris (75)". Every byte counts for the digest, so wildcards and trailing
            // spaces must come back from the exports exactly as stored.
            text += name.str() + '\t' + code.str() + '\t' + q1.str() + '\t' + q2.str() + '\t' +
                    std::to_string(length) + '\t' + label.str() + "\r\n";
        }
    }
    // Compared as text, so sha1_hex has to give its digits in the same case as the label.
    EXPECT_EQ(std::string(checksum), "SHA-1 : " + sha1_hex(text));
}

}  // namespace
