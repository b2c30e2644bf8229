// The table, record and version queries on small dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "support/fakes.h"

namespace veltorix::test {
namespace {

// Starting value for the outputs. No expected value here equals it, so an output that a query
// fails to write shows up in the comparison.
constexpr std::uint16_t kUntouched = 0xBEEF;

// The catalogue lines of a dictionary with the tables NOM_TABLE, NOM_CHAMP,
// T1 and G999, and T1's lines: "a" (record size 11) and "bb" (15).
const std::string kTableCatalogue =
    line("NOM_TABLE", "NOM_TABLE", "Noms des tables") +
    line("NOM_TABLE", "NOM_CHAMP", "Noms des champs") + line("NOM_TABLE", "T1", "Table un") +
    line("NOM_TABLE", "G999", "Infos");
const std::string kFieldCatalogue =
    line("NOM_CHAMP", "NOM_TABLE", "Nom de la table") +
    line("NOM_CHAMP", "NOM_CHAMP", "Nom du champ") + line("NOM_CHAMP", "T1", "Champ un") +
    line("NOM_CHAMP", "G999", "Info");
// A record's size is the lengths of its five fields plus 5: T1, a and abc give 2 + 1 + 3 + 5 = 11,
// and T1, bb, q and label give 2 + 2 + 1 + 5 + 5 = 15.
const std::string kT1 = line("T1", "a", "abc") + line("T1", "bb", "label", "q");
const std::string kG999 = line("G999", "Version", "Version : essai");

// Replaces the first `what` of `text` by `with`.
std::string replaced(std::string text, const std::string& what, const std::string& with)
{
    std::size_t at = text.find(what);
    // Text that is not found is reported as a failure, then returned unchanged, so a case cannot
    // silently run on a dictionary it failed to alter.
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// ---------------------------------------------------------------------------
// InfosSurTable

struct Infos {
    const char* name;
    std::string text;
    const char* table;
    Result result;
    const char* table_description;
    const char* field_description;
    std::uint16_t count, largest;
};

void PrintTo(const Infos& c, std::ostream* os) { *os << c.name; }

// A table must be listed under NOM_TABLE and have lines of its own before anything is filled in.
// Then its NOM_TABLE record gives the first description and its NOM_CHAMP record the second; the
// count and largest size stay 0 unless both are found. A case that breaks a later step keeps the
// description found before it.
std::vector<Infos> infos_cases()
{
    // The complete dictionary, on which each step succeeds. Its NOM_TABLE run has 4 lines, the
    // largest 9 + 9 + 15 + 5 = 38. The line added for SplitTable would be 2 + 1 + 40 + 5 = 48, so
    // the expected 15 shows that it was left out.
    const std::string all = kTableCatalogue + kFieldCatalogue + kT1 + kG999;
    const std::string t1_listing = line("NOM_TABLE", "T1", "Table un");
    const std::string t1_field = line("NOM_CHAMP", "T1", "Champ un");
    return {
        {"Table", all, "T1", kOk, "Table un", "Champ un", 2, 15},
        {"Catalogue", all, "NOM_TABLE", kOk, "Noms des tables", "Nom de la table", 4, 38},
        // Only the first run counts: a later, larger T1 line changes nothing.
        {"SplitTable", all + line("T1", "c", std::string(40, 'z')), "T1", kOk, "Table un",
         "Champ un", 2, 15},
        {"Unlisted", all, "T9", kTableNotFound, "", "", 0, 0},
        {"CaseDiffers", all, "t1", kTableNotFound, "", "", 0, 0},
        {"ListedWithoutLines", all + line("NOM_TABLE", "T5", "Table cinq"), "T5",
         kTableNotFound, "", "", 0, 0},
        // NOM_TABLE does not list itself: it cannot be found for its own record.
        {"CatalogueUnlisted",
         replaced(all, line("NOM_TABLE", "NOM_TABLE", "Noms des tables"), ""), "T1",
         kTableNotFound, "", "", 0, 0},
        // NOM_CHAMP unlisted: 12 after the table description.
        {"FieldCatalogueUnlisted",
         replaced(all, line("NOM_TABLE", "NOM_CHAMP", "Noms des champs"), ""), "T1",
         kTableNotFound, "Table un", "", 0, 0},
        {"FieldCatalogueMissing", kTableCatalogue + kT1 + kG999, "T1", kTableNotFound,
         "Table un", "", 0, 0},
        // NOM_CHAMP without T1's record: 255 after the table description.
        {"FieldRecordMissing", replaced(all, t1_field, ""), "T1", kNoRecord, "Table un", "", 0,
         0},
        // T1 is listed whatever its qualifiers, but its catalogue record must
        // match empty qualifiers to be read.
        {"ListingWithAQualifier", replaced(all, t1_listing, line("NOM_TABLE", "T1", "x", "q")),
         "T1", kNoRecord, "", "", 0, 0},
        {"FieldRecordWithAQualifier",
         replaced(all, t1_field, line("NOM_CHAMP", "T1", "Champ q", "", "q")), "T1", kNoRecord,
         "Table un", "", 0, 0},
        {"WildcardCatalogueRecords",
         replaced(replaced(all, t1_listing, line("NOM_TABLE", "T1", "Table *", "*")), t1_field,
                  line("NOM_CHAMP", "T1", "Champ *", "", "*x")),
         "T1", kOk, "Table *", "Champ *", 2, 15},
        // The first matching catalogue record gives the description.
        {"FirstCatalogueRecordWins",
         replaced(all, t1_field,
                  line("NOM_CHAMP", "T1", "Champ q", "q") + t1_field +
                      line("NOM_CHAMP", "T1", "Champ deux")),
         "T1", kOk, "Table un", "Champ un", 2, 15},
    };
}

class InfosSurTable : public testing::TestWithParam<Infos> {};

TEST_P(InfosSurTable, DescribesTheTable)
{
    const Infos& c = GetParam();
    LibraryOnText t(c.text);
    char table[80];
    std::strcpy(table, c.table);
    char table_description[600] = "junk", field_description[600] = "junk";
    std::uint16_t status = kUntouched, count = kUntouched, largest = kUntouched;
    EXPECT_EQ(t.library.infos_sur_table(&status, table, table_description, field_description,
                                        &count, &largest),
              c.result);
    // The status tells how the dictionary was loaded, here from built-in text, and stays the same
    // whether the query succeeds or not.
    EXPECT_EQ(status, kFileNotOpened);
    EXPECT_STREQ(table_description, c.table_description);
    EXPECT_STREQ(field_description, c.field_description);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(largest, c.largest);
}

INSTANTIATE_TEST_SUITE_P(Cases, InfosSurTable, testing::ValuesIn(infos_cases()),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// LectureEnregistrement

TEST(LectureEnregistrement, ReturnsEachRecordAsStoredInTextOrder)
{
    // The literal is split after \xE9 because the f of "finie" is a hex digit and would be read as
    // part of the escape. Table E has two runs with F between them, and just the first can be read
    // by position.
    LibraryOnText t(line("NOM_TABLE", "E", "e") +                  //
                    line("E", "1", "Non d\xE9" "finie", "*") +     //
                    line("E", "2", "espaces  ", "x", "*y") +       //
                    line("E", "3", "") +                           //
                    line("F", "1", "F") + line("E", "4", "second run"));
    struct Expected {
        const char* code;
        const char* q1;
        const char* q2;
        const char* label;
    };
    const Expected expected[] = {{"1", "*", "", "Non d\xE9" "finie"},
                                 {"2", "x", "*y", "espaces  "},
                                 {"3", "", "", ""}};
    for (std::uint16_t position = 1; position <= 4; ++position) {
        char table[] = "E";
        char code[64] = "junk", q1[64] = "junk", q2[64] = "junk", label[64] = "junk";
        std::uint16_t status = kUntouched, length = kUntouched;
        Result r = t.library.lecture_enregistrement(&status, table, position, code, q1, q2,
                                                    &length, label);
        EXPECT_EQ(status, kFileNotOpened);
        if (position == 4) {   // the later run of E is not reached
            // The outputs held junk, so the empty strings and the length 0 show that they are
            // cleared on kNoRecord too.
            EXPECT_EQ(r, kNoRecord);
            EXPECT_STREQ(code, "");
            EXPECT_STREQ(label, "");
            EXPECT_EQ(length, 0);
            continue;
        }
        const Expected& x = expected[position - 1];
        EXPECT_EQ(r, kOk) << position;
        EXPECT_STREQ(code, x.code) << position;
        // A qualifier comes back as written: here * is a character of the record, not a wildcard
        // to be matched.
        EXPECT_STREQ(q1, x.q1) << position;
        EXPECT_STREQ(q2, x.q2) << position;
        EXPECT_STREQ(label, x.label) << position;
        // The length leaves out the closing NUL but counts trailing spaces: "espaces  " gives 9.
        EXPECT_EQ(length, std::strlen(x.label)) << position;
    }
}

// ---------------------------------------------------------------------------
// VersionTables

struct Version {
    std::string text;
    bool as_file;
    Result status;
    std::string version, checksum;
    std::uint16_t count;
};

// Runs one version query on a library of its own and copies out the results. The query is expected
// to return kOk even when G999 or one of its records is missing, so callers look at the labels and
// the status.
Version version_of(const std::string& text, bool as_file = false)
{
    LibraryOnText t(text, as_file);
    Version v{text, as_file, kUntouched, "", "", kUntouched};
    char version[600] = "untouched", checksum[600] = "untouched";
    EXPECT_EQ(t.library.version_tables(&v.status, version, checksum, &v.count), kOk);
    v.version = version;
    v.checksum = checksum;
    return v;
}

TEST(VersionTables, LabelsAndTheCountOfRuns)
{
    std::string text = kTableCatalogue + kFieldCatalogue + kT1 + kG999;
    // Sealing adds a Checksum record to G999, the last run of the text, so the count stays 4. The
    // expected digest is that of the text before this line was added.
    std::string file = sealed(text);
    Version v = version_of(file, true);
    EXPECT_EQ(v.status, kOk);
    EXPECT_EQ(v.version, "Version : essai");
    EXPECT_EQ(v.checksum, "SHA-1 : " + sha1_hex(text));
    EXPECT_EQ(v.count, 4);

    // Every run counts, a table's later runs included.
    v = version_of(file + line("T1", "z", "z") + line("T2", "z", "z") + line("T1", "y", "y"));
    EXPECT_EQ(v.status, kFileNotOpened);
    EXPECT_EQ(v.version, "Version : essai");
    // The file's 4 runs, then T1, T2 and T1 again make 7. T2 counts although NOM_TABLE does not
    // list it.
    EXPECT_EQ(v.count, 7);
}

TEST(VersionTables, AMissingRecordEmptiesOnlyItsLabel)
{
    std::string head = kTableCatalogue + kFieldCatalogue + kT1;
    Version v = version_of(head + line("G999", "Checksum", "somme"));
    EXPECT_EQ(v.version, "");
    EXPECT_EQ(v.checksum, "somme");

    v = version_of(head + kG999);
    EXPECT_EQ(v.version, "Version : essai");
    EXPECT_EQ(v.checksum, "");

    // Only the first run of G999 is read: the Checksum of a later run is not.
    v = version_of(head + kG999 + line("T1", "c", "c") + line("G999", "Checksum", "somme"));
    EXPECT_EQ(v.version, "Version : essai");
    EXPECT_EQ(v.checksum, "");
    // NOM_TABLE, NOM_CHAMP, T1 and G999, then the second runs of T1 and G999: 6.
    EXPECT_EQ(v.count, 6);
}

TEST(VersionTables, WithoutG999TheLabelsAreUntouched)
{
    // Listed but without lines, or with lines but not listed.
    for (const std::string& text :
         {kTableCatalogue + kFieldCatalogue + kT1,
          replaced(kTableCatalogue, line("NOM_TABLE", "G999", "Infos"), "") + kFieldCatalogue +
              kT1 + kG999}) {
        Version v = version_of(text);
        EXPECT_EQ(v.status, kFileNotOpened);
        // Still the caller's text: with no usable G999 the labels are not written at all, unlike a
        // missing record, which empties its label.
        EXPECT_EQ(v.version, "untouched");
        EXPECT_EQ(v.checksum, "untouched");
        // Lines without a listing still form a run, hence 4 for the second text; a listing without
        // lines forms none, hence 3 for the first.
        EXPECT_EQ(v.count, text.find("G999\tVersion") == std::string::npos ? 3 : 4);
    }
}

}  // namespace
}  // namespace veltorix::test
