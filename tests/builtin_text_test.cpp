// The built-in text as a whole: it is the repository's file byte for byte,
// its lines and bytes keep the dictionary format's rules, its tables stand in
// single runs in catalogue order, its Checksum verifies, and every line comes
// back unchanged through the queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/library.h"
#include "dictionary/builtin_source.h"
#include "dictionary/record_reader.h"
#include "dictionary/sha1.h"
#include "dictionary/store.h"
#include "support/fakes.h"

namespace veltorix {
namespace {

// The tables of the built-in text in their order, which is also the order of
// the lines of NOM_TABLE and NOM_CHAMP, with what the store holds for each.
struct TableRow {
    const char* name;
    const char* description;   // NOM_TABLE label
    const char* field;         // NOM_CHAMP label
    std::uint16_t records;
    std::uint16_t largest;     // largest record size
};

constexpr TableRow kTables[] = {
    {"NOM_TABLE", "Noms des tables", "Nom de la table", 29, 48},
    {"NOM_CHAMP", "Noms des champs", "Nom du champ", 29, 49},
    {"G00", "Codes langues", "Langue(s)", 136, 27},
    {"G01", "Cat\xE9gories cartes", "Cat\xE9gorie carte", 6, 59},
    {"G02", "Types de cartes HLX", "Type de carte HLX", 5, 63},
    {"G03", "Codes civilit\xE9", "Code civilit\xE9", 39, 34},
    {"G04", "Niveaux de responsabilit\xE9", "Niveau de responsabilit\xE9", 3, 61},
    {"G05", "Tableaux des Pharmaciens", "Tableau Pharmacien", 13, 56},
    {"G06", "Codes civilit\xE9 abr\xE9g\xE9s", "Code civilit\xE9", 39, 15},
    {"G07", "Types d'identifiant structure", "Type d'identifiant structure", 4, 19},
    {"G08", "Types d'identifiant porteur", "Type d'identifiant porteur", 9, 58},
    {"G09", "Codes d\xE9partements", "D\xE9partement", 118, 44},
    {"G11", "Natures de qualification", "Nature de qualification", 9, 49},
    {"G12", "Sp\xE9" "cialit\xE9s", "Sp\xE9" "cialit\xE9", 92, 76},
    {"G13", "Orientations particuli\xE8res", "Orientation(s) particuli\xE8re(s)", 2, 21},
    {"G14", "Situations professionnelles", "Situation professionnelle", 13, 45},
    {"G15", "Professions", "Profession", 15, 34},
    {"G16", "Professions en formation", "Future profession", 4, 42},
    {"G17", "Modes d'exercice", "Mode d'exercice", 4, 45},
    {"G18", "Attributions compl\xE9mentaires", "Attribution(s) compl\xE9mentaire(s)", 10, 38},
    {"G19", "Secteurs d'activit\xE9", "Secteur d'activit\xE9", 34, 89},
    {"G20", "Sp\xE9" "cialisations", "Sp\xE9" "cialisation", 13, 48},
    {"G21", "Formes juridiques", "Forme juridique", 13, 90},
    {"G100", "Sp\xE9" "cialit\xE9s Assurance Maladie", "Sp\xE9" "cialit\xE9 Assurance Maladie", 55,
     60},
    {"G101", "Codes conventionnels", "Code conventionnel", 5, 45},
    {"G102", "Codes zones tarifaires", "Zone tarifaire", 20, 23},
    {"G103", "Codes Indemnit\xE9s kilom\xE9triques", "Indemnit\xE9 kilom\xE9trique", 5, 44},
    {"G104", "Codes Agr\xE9ments", "Agr\xE9ment(s)", 8, 39},
    {"G999", "Informations fichier", "Informations fichier", 2, 65},
};

constexpr std::size_t kLines = 734;
constexpr std::size_t kLongestLine = 94;   // G21 "75", CR LF included

enum Column { kTable, kCode, kQualifier1, kQualifier2, kLength, kLabel };

// A line of the text split at its TABs, without its CR LF.
struct Line {
    std::vector<std::string> columns;
    std::size_t size;   // CR LF included
};

std::vector<std::string> split(const std::string& s, const std::string& separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = s.find(separator, from)) != std::string::npos;
         from = at + separator.size())
        parts.push_back(s.substr(from, at - from));
    parts.push_back(s.substr(from));
    return parts;
}

// The built-in text's lines; the piece after the last CR LF must be empty.
std::vector<Line> lines()
{
    std::vector<std::string> raw = split(test::builtin_bytes(), "\r\n");
    EXPECT_EQ(raw.back(), "") << "the text does not end with CR LF";
    raw.pop_back();
    std::vector<Line> result;
    for (const std::string& r : raw)
        result.push_back({split(r, "\t"), r.size() + 2});
    return result;
}

std::vector<std::string> table_names()
{
    std::vector<std::string> names;
    for (const TableRow& t : kTables)
        names.emplace_back(t.name);
    return names;
}

TEST(BuiltinText, IsTheRepositoryFileByteForByte)
{
    std::ifstream in(VELTORIX_BUILTIN_FILE, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << VELTORIX_BUILTIN_FILE;
    std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string embedded = test::builtin_bytes();
    ASSERT_EQ(embedded.size(), file.size());
    auto differ = std::mismatch(embedded.begin(), embedded.end(), file.begin());
    EXPECT_TRUE(differ.first == embedded.end())
        << "first difference at byte " << (differ.first - embedded.begin());
}

TEST(BuiltinText, LinesHaveSixColumnsAndExactLengthColumns)
{
    std::vector<Line> text = lines();
    ASSERT_EQ(text.size(), kLines);
    std::size_t longest = 0;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const std::vector<std::string>& c = text[n].columns;
        SCOPED_TRACE("line " + std::to_string(n + 1));
        ASSERT_EQ(c.size(), 6u);
        // A CR or LF left inside a line means a line end other than CR LF.
        for (const std::string& column : c)
            EXPECT_EQ(column.find_first_of("\r\n"), std::string::npos);
        EXPECT_FALSE(c[kTable].empty());
        EXPECT_FALSE(c[kCode].empty());
        // Exact, decimal, no leading zero or space: the label's byte count.
        EXPECT_EQ(c[kLength], std::to_string(c[kLabel].size())) << c[kTable] << " " << c[kCode];
        // Only G102 uses a qualifier, and only the first.
        EXPECT_EQ(c[kQualifier1].empty(), c[kTable] != "G102") << c[kCode];
        EXPECT_EQ(c[kQualifier2], "");
        longest = std::max(longest, text[n].size);
    }
    EXPECT_EQ(longest, kLongestLine);
}

TEST(BuiltinText, TablesStandInSingleRunsInCatalogueOrder)
{
    std::vector<Line> text = lines();
    ASSERT_EQ(text.size(), kLines);
    std::vector<std::string> runs, catalogue, fields;
    for (const Line& l : text) {
        const std::string& table = l.columns[kTable];
        if (runs.empty() || runs.back() != table)
            runs.push_back(table);
        if (table == "NOM_TABLE")
            catalogue.push_back(l.columns[kCode]);
        if (table == "NOM_CHAMP")
            fields.push_back(l.columns[kCode]);
    }
    EXPECT_EQ(runs, table_names());
    EXPECT_EQ(catalogue, table_names());
    EXPECT_EQ(fields, table_names());
    // G999 closes the text, its Checksum line last.
    EXPECT_EQ(text[kLines - 2].columns[kTable] + " " + text[kLines - 2].columns[kCode],
              "G999 Version");
    EXPECT_EQ(text[kLines - 1].columns[kTable] + " " + text[kLines - 1].columns[kCode],
              "G999 Checksum");
}

TEST(BuiltinText, HoldsOnlyAsciiAndTheFrenchLettersItNeeds)
{
    const std::string allowed_high = "\xB0\xE0\xE2\xE7\xE8\xE9\xEA\xEE\xEF\xF4\xFC";
    std::string text = test::builtin_bytes();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto u = static_cast<unsigned char>(c);
        bool ok = c == '\t' || c == '\r' || c == '\n' || (u >= 0x20 && u <= 0x7E) ||
                  allowed_high.find(c) != std::string::npos || u == 0x92;
        EXPECT_TRUE(ok) << "byte 0x" << std::hex << unsigned{u} << std::dec << " at " << i;
    }
    // One 0x92, in the label of G100 "75".
    EXPECT_EQ(std::count(text.begin(), text.end(), '\x92'), 1);
    std::size_t line_start = text.rfind('\n', text.find('\x92')) + 1;
    EXPECT_EQ(text.compare(line_start, 9, "G100\t75\t\t"), 0);
}

TEST(BuiltinText, ReaderAndStoreTakeEveryLineAndTheChecksumVerifies)
{
    const Text& text = kBuiltinText;
    BuiltinSource source(text);
    auto store = std::make_unique<Store>();
    unsigned char line[kLineMax];
    std::uint64_t covered = 0;
    RecordStrings strings;
    std::size_t records = 0;
    Result r;
    for (;;) {
        std::uint16_t size;
        r = read_record(source, line, size, covered, strings);
        if (r != kOk)
            break;
        ++records;
        ASSERT_EQ(store->append(heap_allocator(), line, size), kOk) << "record " << records;
    }
    EXPECT_EQ(r, kEndOfText);
    EXPECT_EQ(records, kLines);

    // The covered bytes are the text without its last line, the Checksum line.
    std::string bytes = test::builtin_bytes();
    std::size_t last_line = bytes.rfind('\n', bytes.size() - 2) + 1;
    EXPECT_EQ(bytes.size() - last_line, 69u);
    EXPECT_EQ(covered, last_line);

    // One entry per table in text order; the whole text fits in one block.
    ASSERT_EQ(store->directory_count(), std::size(kTables));
    for (std::size_t i = 0; i < std::size(kTables); ++i)
        EXPECT_STREQ(store->entry(i).table, kTables[i].name);
    EXPECT_EQ(store->block_count(), 1);

    char label[kLineMax] = "";
    ASSERT_TRUE(store->find_checksum(label));
    Sha1 sha;
    sha.start();
    sha.update(text.data, static_cast<std::size_t>(covered));
    unsigned char digest[Sha1::kDigestSize];
    sha.finish(digest);
    char hex[Sha1::kHexSize];
    sha1_hex(digest, hex);
    EXPECT_EQ(std::string(label), "SHA-1 : " + std::string(hex, sizeof hex));

    store->release(heap_allocator());
}

// A Library over the embedded text, on a machine without a dictionary file.
struct BuiltinLibrary {
    test::FakePlatform platform;
    test::TestLibrary library{&platform};
};

TEST(BuiltinText, CatalogueDescribesEveryTable)
{
    BuiltinLibrary b;
    for (const TableRow& t : kTables) {
        SCOPED_TRACE(t.name);
        char table[kLineMax], description[kLineMax], field[kLineMax];
        std::strcpy(table, t.name);
        std::uint16_t status = 99, records = 0, largest = 0;
        ASSERT_EQ(b.library.infos_sur_table(&status, table, description, field, &records,
                                            &largest),
                  kOk);
        EXPECT_EQ(status, kFileNotOpened);
        EXPECT_STREQ(description, t.description);
        EXPECT_STREQ(field, t.field);
        EXPECT_EQ(records, t.records);
        EXPECT_EQ(largest, t.largest);
    }
}

// Every line, by its position in its table and by its code and qualifiers,
// gives back its columns, and the length column is the length returned.
TEST(BuiltinText, EveryLineComesBackByPositionAndByLookup)
{
    BuiltinLibrary b;
    std::vector<Line> text = lines();
    ASSERT_EQ(text.size(), kLines);
    std::uint32_t position = 0;
    for (std::size_t n = 0; n < text.size(); ++n) {
        const std::vector<std::string>& c = text[n].columns;
        ASSERT_EQ(c.size(), 6u);
        position = n > 0 && text[n - 1].columns[kTable] == c[kTable] ? position + 1 : 1;
        SCOPED_TRACE(c[kTable] + " position " + std::to_string(position) + " code " + c[kCode]);
        const std::uint16_t length = static_cast<std::uint16_t>(std::stoul(c[kLength]));

        char table[kLineMax], code[kLineMax], q1[kLineMax], q2[kLineMax], label[kLineMax];
        std::uint16_t status = 99, got_length = 0;
        std::strcpy(table, c[kTable].c_str());
        ASSERT_EQ(b.library.lecture_enregistrement(&status, table, position, code, q1, q2,
                                                   &got_length, label),
                  kOk);
        EXPECT_EQ(code, c[kCode]);
        EXPECT_EQ(q1, c[kQualifier1]);
        EXPECT_EQ(q2, c[kQualifier2]);
        EXPECT_EQ(label, c[kLabel]);
        EXPECT_EQ(got_length, length);

        std::strcpy(code, c[kCode].c_str());
        std::strcpy(q1, c[kQualifier1].c_str());
        std::strcpy(q2, c[kQualifier2].c_str());
        ASSERT_EQ(b.library.lecture_libelle(&status, table, code, q1, q2, &got_length, label),
                  kOk);
        EXPECT_EQ(label, c[kLabel]);
        EXPECT_EQ(got_length, length);
    }
}

}  // namespace
}  // namespace veltorix
