// The dictionary as CodeSystems: the concept code rule, what each CodeSystem
// holds, which records are hidden, and the tables FHIR cannot carry.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "programs/charset.h"
#include "fhir/dates.h"
#include "fhir/strings.h"
#include "fhir/terminology.h"
#include "fhir/version_label.h"
#include "support/fakes.h"

namespace veltorix::fhir {
namespace {

using test::line;
using test::LibraryOnText;

// ---------------------------------------------------------------------------
// The concept code rule

struct CodeCase {
    // Rows that give three values leave the rank at its default, which the code is written
    // without; a fourth value sets it.
    RecordKey key;   // dictionary bytes
    const char* concept_code;
};

// Each row is encoded, then its text is decoded into a fresh key and compared field by field, so
// the rule is proven to lose nothing in either direction.
TEST(FhirConceptCode, EachFormAndBack)
{
    // A key with no qualifiers and no rank to show is written as its bare code in UTF-8, if that
    // is a valid FHIR code. Any other key becomes code|qualifier1|qualifier2, with |rank added
    // when there is one, and inside each part a percent sign, a separator or a space turns into a
    // hex escape. So code "5%" with qualifiers "a b" and "|" gives 5%25|a%20b|%7C.
    const CodeCase cases[] = {
        {{"75", "", ""}, "75"},
        {{"2A", "", ""}, "2A"},
        {{"A B", "", ""}, "A B"},           // a single inner space is a FHIR code
        {{"50%", "", ""}, "50%"},           // a plain code is never unescaped
        {{"D\xE9j\x92", "", ""}, "D\xC3\xA9j\xE2\x80\x99"},
        {{"30", "3", ""}, "30|3|"},
        {{"30", "", "2"}, "30||2"},
        {{"99", "*", ""}, "99|*|"},
        {{"75", "", "", 2}, "75|||2"},
        {{"30", "3", "", 12}, "30|3||12"},
        {{"", "", ""}, "||"},               // empty: not a FHIR code
        {{" 7", "", ""}, "%207||"},         // a leading, trailing or double space
        {{"7 ", "", ""}, "7%20||"},
        {{"A  B", "", ""}, "A%20%20B||"},
        {{"A|B", "", ""}, "A%7CB||"},       // the separator
        {{"5%", "a b", "|"}, "5%25|a%20b|%7C"},
    };
    // Two different keys must not share a concept code: insert reports false in .second when a row
    // repeats an earlier text.
    std::set<std::string> seen;
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.concept_code);
        EXPECT_EQ(concept_code(c.key), c.concept_code);
        EXPECT_TRUE(seen.insert(c.concept_code).second);
        // Declared inside the loop, so that a field the decoder failed to set cannot pass on a
        // value left by the previous row.
        RecordKey back;
        // A failed ASSERT leaves the whole test, not just this row; the trace set above tells
        // which row it was.
        ASSERT_TRUE(decode_concept_code(c.concept_code, back));
        EXPECT_EQ(back.code, c.key.code);
        EXPECT_EQ(back.qualifier1, c.key.qualifier1);
        EXPECT_EQ(back.qualifier2, c.key.qualifier2);
        EXPECT_EQ(back.rank, c.key.rank);
    }
}

// Decoding accepts only the exact text that encoding would produce. If a second spelling were
// taken, one record would answer to two codes.
TEST(FhirConceptCode, FormsTheRuleDoesNotWriteDecodeToNothing)
{
    // A rank must be a plain decimal of at least 2 without leading zeros, and 65536 is one past
    // what 16 bits hold. In "%2||" the escape is cut short, since the separator stands where its
    // second hex digit should be.
    for (const char* text : {
             "75||",        // "75" is plain
             "75|||1",      // the first is written without its rank
             "75|||02", "75|||x", "75|||", "75|||65536",
             "a|b",         // two parts
             "a|b|c|2|3",   // five
             "7 ||",        // a space in the escaped form
             "%41||",       // an escape of a character that needs none
             "%7c||",       // lower-case hex
             "%2||",
             "\xE2\x82\xAC",   // a character with no dictionary byte
             "\xFF",           // not UTF-8
         }) {
        RecordKey key;
        EXPECT_FALSE(decode_concept_code(text, key)) << text;
    }
}

// ---------------------------------------------------------------------------
// The built-in dictionary

class FhirBuiltin : public ::testing::Test {
protected:
    // Empty options ask for all code tables under the default canonical base. When this ASSERT
    // fails, GoogleTest skips the test body, so the tests can rely on a built terminology.
    void SetUp() override
    {
        Error error;
        ASSERT_TRUE(Terminology::build(t.library, {}, terminology, error)) << error.text();
    }
    // Must stay declared before terminology: the concepts point at label bytes held by the
    // library's store, and members are destroyed in reverse order, so the terminology goes first.
    LibraryOnText t{test::builtin_bytes()};
    Terminology terminology;
};

// Checks the list of tables, the edition's version and the two ways to reach a CodeSystem, by id
// and by URL, with G09 as the sample.
TEST_F(FhirBuiltin, EveryCodeTableInDictionaryOrder)
{
    std::string ids;
    for (const CodeSystem& cs : terminology.code_systems())
        ids += cs.id + " ";
    // The list has 26 ids and goes from G09 straight to G11, which is why G10 is among the absent
    // names below. The closing space comes from the loop, which adds one after each id.
    EXPECT_EQ(ids,
              "G00 G01 G02 G03 G04 G05 G06 G07 G08 G09 G11 G12 G13 G14 G15 G16 G17 G18 G19 "
              "G20 G21 G100 G101 G102 G103 G104 ");
    // The number and the date are both cut out of the version label: 06/11/2001 is day first, so
    // it becomes 2001-11-06 in the CodeSystem.
    EXPECT_EQ(terminology.version(), "01.07");
    EXPECT_EQ(terminology.version_label(), "Version : 01.07 - 06/11/2001");
    EXPECT_EQ(terminology.canonical(), kDefaultCanonical);

    const CodeSystem* g09 = terminology.by_id("G09");
    ASSERT_NE(g09, nullptr);
    // Compares addresses: both lookups must lead to the same object, not to an equal copy.
    EXPECT_EQ(terminology.by_url("https://hlx.invalid/fhir/CodeSystem/G09"), g09);
    EXPECT_EQ(g09->value_set_url, "https://hlx.invalid/fhir/ValueSet/G09");
    EXPECT_EQ(g09->title, "Codes d\xC3\xA9partements");
    EXPECT_EQ(g09->description, "D\xC3\xA9partement");
    EXPECT_EQ(g09->version, "01.07");
    EXPECT_EQ(g09->date, "2001-11-06");
    EXPECT_EQ(g09->count(), 118u);
    const Concept* paris = g09->find("75");
    ASSERT_NE(paris, nullptr);
    EXPECT_EQ(paris->display, "Paris (75)");
    EXPECT_FALSE(paris->hidden);

    // The dictionary's own catalogue tables are not served as CodeSystems, and ids are matched
    // with case, so "g09" finds nothing. All of these give null rather than an error.
    for (const char* absent : {"NOM_TABLE", "NOM_CHAMP", "G999", "G10", "g09"})
        EXPECT_EQ(terminology.by_id(absent), nullptr) << absent;
    // URLs are matched whole; a trailing slash is enough to miss.
    EXPECT_EQ(terminology.by_url("https://hlx.invalid/fhir/CodeSystem/G09/"), nullptr);
}

TEST_F(FhirBuiltin, QualifiedRecordsAndTheWildcard)
{
    const CodeSystem& g102 = *terminology.by_id("G102");
    for (const char* code : {"30|1|", "30|3|", "99|*|"})
        EXPECT_NE(g102.find(code), nullptr) << code;
    // Finding a concept is an exact match on its concept code. Code 30 exists here only with
    // qualifiers, so the bare "30" does not fall back to one of them.
    EXPECT_EQ(g102.find("30"), nullptr);
    Json r = g102.resource();
    for (const Json& c : r["concept"]) {
        if (c["code"] != "99|*|")
            continue;
        // The concept code 99|*| is no longer the stored code, so the parts are given as
        // properties: the code, the qualifier that is filled, and a wildcard property naming which
        // qualifier holds the star. The empty second qualifier gets none.
        EXPECT_EQ(c["property"], Json::parse(R"([
            {"code": "storedCode", "valueString": "99"},
            {"code": "qualifier1", "valueString": "*"},
            {"code": "wildcard", "valueCode": "qualifier1"}])"));
    }
}

// Every concept's stored record is what the library gives at its position;
// its one display is its own label without trailing spaces, the resource
// shows it, keeps the label exactly where it differs, and marks the hidden
// records; a record no earlier one hides is what a lookup of its code and
// qualifiers answers.
void expect_library_answers(Library& library, const Terminology& terminology)
{
    for (const CodeSystem& cs : terminology.code_systems()) {
        // The resource as exported.
        const Json exported = cs.resource();
        // Runs over all concepts, hidden ones included, and compares three views of each: the
        // stored record, the exported JSON and the answer to a lookup.
        for (const Concept& c : cs.concepts) {
            SCOPED_TRACE(cs.id + " " + c.concept_code);
            char table[600], code[600], q1[600], q2[600], label[600];
            std::uint16_t status, length;
            std::snprintf(table, sizeof table, "%s", cs.id.c_str());
            // Reads by position, not by key, so duplicates and hidden records are reached too. The
            // strings that come back are dictionary bytes, to be compared with the concept's raw
            // fields and not with its UTF-8 ones.
            ASSERT_EQ(library.lecture_enregistrement(&status, table, c.position, code, q1, q2,
                                                     &length, label),
                      kOk);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(q1, c.qualifier1);
            EXPECT_EQ(q2, c.qualifier2);
            EXPECT_EQ(label, c.label);
            EXPECT_EQ(c.display, display_of(label));
            EXPECT_FALSE(c.display.ends_with(' '));
            // Positions count from 1 and the JSON array from 0, so the record at position 1 is
            // item 0. The exported order must therefore be the dictionary order.
            const Json& item = exported["concept"][c.position - 1];
            EXPECT_EQ(item["code"], c.concept_code);
            // An empty display is left out of the resource, so a missing member is read as the
            // empty string and still has to match.
            EXPECT_EQ(item.value("display", std::string()), c.display);
            // Indexed by property code, so that the checks below can ask whether a property is
            // there without depending on its place in the array.
            std::map<std::string, Json> properties;
            for (const Json& p : item.value("property", Json::array()))
                properties[p["code"]] = p;
            // The label is kept only when the display lost something. "trailing  " is shown as
            // "trailing" and needs storedLabel; a label that merely changes encoding does not.
            // Unescaping the stored text must give back the exact dictionary bytes.
            if (to_utf8(label) != c.display) {
                ASSERT_EQ(properties.count("storedLabel"), 1u);
                std::string bytes, why;
                ASSERT_TRUE(unescaped_text(properties["storedLabel"]["valueString"].get<std::string>(),
                                           bytes, why));
                EXPECT_EQ(bytes, label);
            } else {
                EXPECT_EQ(properties.count("storedLabel"), 0u);
            }
            // The two standard FHIR properties go together and appear only on hidden records; a
            // property called "hidden" must not be exported.
            EXPECT_EQ(properties.count("inactive"), c.hidden ? 1u : 0u);
            EXPECT_EQ(properties.count("notSelectable"), c.hidden ? 1u : 0u);
            EXPECT_EQ(properties.count("hidden"), 0u);

            // The lookup succeeds for a hidden record as well, because the record that hides it
            // answers in its place.
            test::Answer a = test::ask(library, cs.id, std::string(c.code),
                                       std::string(c.qualifier1), std::string(c.qualifier2));
            ASSERT_EQ(a.result, kOk);
            // For a hidden concept the answer carries another record's label, so there is nothing
            // to compare with its own display.
            if (!c.hidden) {
                EXPECT_EQ(display_of(a.label), c.display);
            }

            RecordKey key;
            ASSERT_TRUE(decode_concept_code(c.concept_code, key));
            EXPECT_EQ(key.code, c.code);
            EXPECT_EQ(key.qualifier1, c.qualifier1);
            EXPECT_EQ(key.qualifier2, c.qualifier2);
            // Compares addresses: even duplicates with the same code and qualifiers must each be
            // found as themselves, which the rank in the concept code makes possible.
            EXPECT_EQ(cs.find(c.concept_code), &c);
        }
    }
}

TEST_F(FhirBuiltin, EveryConceptHasOneDisplay)
{
    expect_library_answers(t.library, terminology);
    std::size_t concepts = 0;
    for (const CodeSystem& cs : terminology.code_systems()) {
        concepts += cs.count();
        EXPECT_EQ(cs.resource()["count"], cs.count());
    }
    // Comes to 674 concepts over all 26 tables.
    EXPECT_EQ(concepts, 734u - 29 - 29 - 2);
}

// Pins the JSON shape of the CodeSystem, its ValueSet and the Bundle, with G01 as the sample.
TEST_F(FhirBuiltin, ResourcesAndTheirOrder)
{
    Json cs = terminology.by_id("G01")->resource();
    std::string keys;
    for (auto& [key, value] : cs.items())
        keys += key + " ";
    // The members come in the order FHIR lists them, not alphabetically, so Json has to keep
    // insertion order; nlohmann's default object type would sort the keys.
    EXPECT_EQ(keys, "resourceType id meta language extension url version name title status "
                    "date publisher description jurisdiction caseSensitive valueSet content "
                    "count property concept ");
    EXPECT_EQ(cs["language"], "fr-FR");
    EXPECT_EQ(cs["date"], "2001-11-06");
    EXPECT_EQ(cs["version"], "01.07");
    EXPECT_EQ(cs["publisher"], "HLX");
    EXPECT_EQ(cs["jurisdiction"], Json::parse(R"([{"coding": [{"system": "urn:iso:std:iso:3166", "code": "FR"}]}])"));
    EXPECT_EQ(cs["extension"][0], Json::parse(R"({"url": "https://hlx.invalid/fhir/StructureDefinition/version-label",
        "valueString": "Version : 01.07 - 06/11/2001"})"));
    EXPECT_EQ(cs["extension"][1]["url"], kChecksumExtension);
    // The checksum's value is not pinned here, only that one is given.
    EXPECT_FALSE(cs["extension"][1]["valueString"].get<std::string>().empty());
    for (const Json& p : cs["property"])
        EXPECT_TRUE(p.contains("uri")) << p;
    // Read by index, so adding or moving a property definition ahead of these two breaks the
    // checks.
    EXPECT_EQ(cs["property"][5]["uri"], "http://hl7.org/fhir/concept-properties#inactive");
    EXPECT_EQ(cs["property"][6]["uri"], "http://hl7.org/fhir/concept-properties#notSelectable");
    EXPECT_EQ(cs["meta"]["profile"][0], "http://hl7.org/fhir/StructureDefinition/CodeSystem|4.0.1");

    Json vs = terminology.by_id("G01")->value_set();
    EXPECT_EQ(vs["url"], "https://hlx.invalid/fhir/ValueSet/G01");
    // The ValueSet names the system without listing codes, which in FHIR takes in the whole
    // CodeSystem.
    EXPECT_EQ(vs["compose"]["include"][0]["system"], "https://hlx.invalid/fhir/CodeSystem/G01");

    Json bundle = terminology.bundle();
    EXPECT_EQ(bundle["type"], "collection");
    // An ASSERT, since the entries are indexed next. They follow the dictionary order, so G00 to
    // G08 fill 0 to 8 and G09 is entry 9.
    ASSERT_EQ(bundle["entry"].size(), 26u);
    EXPECT_EQ(bundle["entry"][9]["fullUrl"], "https://hlx.invalid/fhir/CodeSystem/G09");
    EXPECT_EQ(bundle["entry"][9]["resource"], terminology.by_id("G09")->resource());
}

TEST(FhirOptions, TablesAndCanonicalBase)
{
    LibraryOnText t(test::builtin_bytes());
    Terminology terminology;
    Error error;
    Options options;
    // Out of order and with a repeat: the result must hold each table once, in dictionary order,
    // so G01 comes before G09.
    options.tables = {"G09", "G01", "G09"};
    // Trailing slashes are dropped before the path is added, so r4// leads to r4/CodeSystem/G09
    // with a single slash.
    options.canonical = "http://terminology.example.org/r4//";
    ASSERT_TRUE(Terminology::build(t.library, options, terminology, error)) << error.text();
    ASSERT_EQ(terminology.code_systems().size(), 2u);
    EXPECT_EQ(terminology.code_systems()[0].id, "G01");
    EXPECT_EQ(terminology.code_systems()[1].url,
              "http://terminology.example.org/r4/CodeSystem/G09");

    // The message is only a part of the expected error text, searched for with find.
    struct Refused {
        std::vector<std::string> tables;
        std::string canonical;
        const char* message;
    };
    // Each row has one wrong option: either a table with the default base, or a bad base with no
    // tables named. A URL scheme has to start with a letter, which rules out "1http", and a space
    // or a non-ASCII character is refused as well.
    for (const Refused& r : std::initializer_list<Refused>{
             {{"G10"}, kDefaultCanonical, "table G10: not a code table of the dictionary"},
             {{"NOM_TABLE"}, kDefaultCanonical, "table NOM_TABLE: not a code table"},
             {{"G999"}, kDefaultCanonical, "table G999: not a code table"},
             {{}, "", "the canonical base \"\" is not an absolute URL"},
             {{}, "hlx.invalid/fhir", "is not an absolute URL"},
             {{}, "https://hlx.invalid/a b", "is not an absolute URL"},
             {{}, "1http://x", "is not an absolute URL"},
             {{}, "https://hlx.invalid/\xC3\xA9", "is not an absolute URL"},
         }) {
        // Both options are set again in every row, so a bad value from the row before cannot cause
        // the refusal.
        options.tables = r.tables;
        options.canonical = r.canonical;
        EXPECT_FALSE(Terminology::build(t.library, options, terminology, error));
        EXPECT_NE(error.text().find(r.message), std::string::npos) << error.text();
    }
}

// ---------------------------------------------------------------------------
// A generated dictionary: qualified, wildcard, duplicate and hidden records

std::string generated_dictionary()
{
    // The order of the lines is part of the data: a lookup takes the first record that matches, so
    // moving a line changes which records are hidden and which rank a duplicate gets. The
    // arguments are table, code, label and then the qualifiers.
    std::string t = line("T1", "A", "plain") +
                    line("T1", "A", "same code, hidden") +
                    line("T1", "B", "B one", "1") +
                    line("T1", "B", "B any", "*") +           // reached by any other qualifier
                    line("T1", "B", "B one again", "1") +     // hidden by the first B 1
                    line("T1", "B", "B two", "2") +           // hidden by the wildcard
                    line("T1", "B", "B any again", "*x") +    // hidden by the wildcard
                    line("T1", "C", "C both", "*", "*") +
                    line("T1", "C", "C q2", "1", "2") +       // hidden by C * *
                    line("T1", "D", "D 1 *", "1", "*") +
                    line("T1", "D", "D * 2", "*", "2") +      // not hidden: D 3 2
                    line("T1", "D", "D 1 2", "1", "2") +      // hidden by D 1 *
                    line("T1", "E", "") +                     // an empty label
                    line("T1", "F|G", "bar") +
                    line("T1", "", "empty code") +
                    line("T1", "A", "third A, hidden") +
                    line("T1", "Z", "trailing  ") + line("T1", "L\x92", "D\xE9j\xE0 vu");
    return test::small_dictionary("T1", t);
}

// Eighteen records are checked one by one against the store's lookup, then as a whole against the
// expected codes and hidden marks.
TEST(FhirGenerated, HiddenRecordsAreThoseNoLookupReaches)
{
    LibraryOnText t(generated_dictionary());
    Terminology terminology;
    Error error;
    ASSERT_TRUE(Terminology::build(t.library, {}, terminology, error)) << error.text();
    ASSERT_EQ(terminology.code_systems().size(), 1u);
    const CodeSystem& cs = terminology.code_systems()[0];
    ASSERT_EQ(cs.count(), 18u);

    std::string codes, hidden;
    for (const Concept& c : cs.concepts) {
        codes += c.concept_code + " ";
        hidden += c.hidden ? "h" : ".";
        // Hidden is what the store's own lookup says.
        const Record* answered = Store::find_record(*cs.entry, std::string(c.code).c_str(),
                                                    std::string(c.qualifier1).c_str(),
                                                    std::string(c.qualifier2).c_str());
        // Compares label addresses, not texts, to tell whether the lookup landed on this very
        // record. Position 5, "B one again", is asked for as B 1 and answered by position 3, so it
        // is hidden.
        EXPECT_EQ(answered->label != c.label.data(), c.hidden) << c.concept_code;
    }
    // The rank counts records with the same code and qualifiers, wherever they stand: the third A
    // is at position 16 and still gets A|||3. Being hidden by a wildcard gives no rank, as B|2|
    // shows.
    EXPECT_EQ(codes,
              "A A|||2 B|1| B|*| B|1||2 B|2| B|*x| C|*|* C|1|2 D|1|* D|*|2 D|1|2 E F%7CG|| || "
              "A|||3 Z L\xE2\x80\x99 ");
    // One character for each record in order, h for hidden: positions 2, 5, 6, 7, 9, 12 and 16.
    EXPECT_EQ(hidden, ".h..hhh.h..h...h..");
    expect_library_answers(t.library, terminology);

    Json r = cs.resource();
    // Index 12 is position 13, the record with the empty label.
    Json e = r["concept"][12];
    EXPECT_EQ(e["code"], "E");
    EXPECT_FALSE(e.contains("display"));   // FHIR strings are never empty
    EXPECT_EQ(r["concept"][16]["display"], "trailing");
    EXPECT_EQ(r["concept"][16]["property"], Json::parse(R"([
        {"code": "storedLabel", "valueString": "trailing  "}])"));
    Json a2 = r["concept"][1];
    EXPECT_EQ(a2["display"], "same code, hidden");   // its own label, not the first A's
    // The stored code is given because A|||2 differs from it. There is no storedLabel, since the
    // display equals the label.
    EXPECT_EQ(a2["property"], Json::parse(R"([
        {"code": "storedCode", "valueString": "A"},
        {"code": "inactive", "valueBoolean": true},
        {"code": "notSelectable", "valueBoolean": true}])"));
}

// ---------------------------------------------------------------------------
// What FHIR cannot carry as it is: stand-ins, and tables left out

// Whether a UTF-8 string is one the FHIR JSON schema takes.
bool schema_string(const std::string& s)
{
    // A no-break space is the pair C2 A0 in UTF-8. The test for c >= 0 matters where char is
    // signed: bytes of multi-byte characters are negative there and would otherwise count as
    // controls.
    return !s.empty() && c1_control_column(s) == 0 && s.find("\xC2\xA0") == std::string::npos &&
           std::none_of(s.begin(), s.end(), [](char c) { return c >= 0 && c < 0x20; }) &&
           s.find('\x7F') == std::string::npos;
}

TEST(FhirStandIns, RecordsCarriedReversibly)
{
    // The code, qualifiers and label are dictionary bytes; the expected texts are what FHIR shows.
    struct Case {
        const char* name;
        std::string code, q1, q2, label;
        const char* concept_code;
        const char* display;   // UTF-8
        const char* stored_label;   // null: none
    };
    // The display takes a plain space for a no-break space and U+FFFD for a control, and
    // storedLabel keeps the byte as a hex escape. A percent sign is then escaped too, or it could
    // be read as the start of one: "x\x85y 5%" is stored as x%85y 5%25. Literals such as "a\xA0"
    // "b" are split because the b would be taken as another hex digit.
    const Case cases[] = {
        {"No-break space in a label", "A", "", "", "a\xA0" "b", "A", "a b", "a%A0b"},
        {"C1 control in a label", "B", "", "", "x\x85y 5%", "B", "x\xEF\xBF\xBDy 5%",
         "x%85y 5%25"},
        {"0x92 is the quotation mark", "C", "", "", "l\x92" "a", "C", "l\xE2\x80\x99" "a",
         nullptr},
        {"C1 control in a code", "\x85", "", "", "c", "%85||", "c", nullptr},
        {"No-break space in a qualifier", "D", "\xA0", "", "d", "D|%A0|", "d", nullptr},
        {"DEL in a qualifier", "E", "", "\x7F", "e", "E||%7F", "e", nullptr},
        {"A control in a label", "F", "", "", "f\x01", "F", "f\xEF\xBF\xBD", "f%01"},
        {"Only spaces", "G", "", "", "   ", "G", "", "   "},
    };
    std::string lines;
    for (const Case& c : cases)
        lines += line("T1", c.code, c.label, c.q1, c.q2);
    LibraryOnText t(test::small_dictionary("T1", lines));
    Terminology terminology;
    Error error;
    ASSERT_TRUE(Terminology::build(t.library, {}, terminology, error)) << error.text();
    EXPECT_TRUE(terminology.warnings().empty());
    const CodeSystem& cs = terminology.code_systems().at(0);
    Json r = cs.resource();
    // Row i matches concept i because the lines were written in the order of the cases.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cs.concepts[i].concept_code, c.concept_code);
        EXPECT_EQ(cs.concepts[i].display, c.display);
        std::string stored;
        for (const Json& p : r["concept"][i].value("property", Json::array())) {
            // What FHIR cannot carry is given by the concept code alone.
            if (p["code"] != "storedLabel")
                EXPECT_TRUE(schema_string(p.value("valueString", "x"))) << p;
            else
                stored = p["valueString"];
        }
        // With no storedLabel property the variable stays empty, which is what a null in the table
        // stands for.
        EXPECT_EQ(stored, c.stored_label ? c.stored_label : "");
    }
    expect_library_answers(t.library, terminology);
    // Every string is one that the FHIR JSON schema takes: no control, no
    // no-break space.
    for (const Json& item : r["concept"]) {
        EXPECT_TRUE(schema_string(item["code"])) << item;
        // The label of only spaces has no display at all once trimmed, so the member may be
        // missing.
        if (item.contains("display")) {
            EXPECT_TRUE(schema_string(item["display"])) << item;
        }
    }
}

TEST(FhirStandIns, TablesLeftOutAndLabelsShown)
{
    // A table whose name is not a FHIR id is left out, with a warning; the
    // others are served.
    LibraryOnText named(test::small_dictionary("G_1", line("G_1", "A", "a")));
    Terminology terminology;
    Error error;
    // Leaving out the only table is still a success: the build gives a warning and no CodeSystem
    // for it.
    ASSERT_TRUE(Terminology::build(named.library, {}, terminology, error)) << error.text();
    EXPECT_EQ(terminology.by_id("G_1"), nullptr);
    ASSERT_EQ(terminology.warnings().size(), 1u);
    EXPECT_NE(terminology.warnings()[0].text().find(
                  "table G_1: left out of FHIR: its name is not a FHIR id"),
              std::string::npos);
    // Asked for by name, it is an error.
    Options only;
    // Naming the table turns the same condition from a warning into a failed build, so a caller
    // does not miss what was asked for.
    only.tables = {"G_1"};
    EXPECT_FALSE(Terminology::build(named.library, only, terminology, error));

    // A catalogue's label and the Version label with a control: stand-ins.
    std::string base = test::small_dictionary("T1", line("T1", "A", "a"));
    // The control byte is put into a copy of the text with its last line taken off, and the result
    // is sealed again afterwards. The escape \x1B ends before the T, which is no hex digit, so
    // eight characters replace eight.
    LibraryOnText bad_title(test::sealed(test::without_last_line([&] {
        std::string s = base;
        s.replace(s.find("Table T1"), 8, "Table\x1BT1");
        return s;
    }())));
    ASSERT_TRUE(Terminology::build(bad_title.library, {}, terminology, error)) << error.text();
    EXPECT_EQ(terminology.code_systems()[0].title, "Table\xEF\xBF\xBDT1");

    LibraryOnText bad_version(test::small_dictionary("T1", line("T1", "A", "a"), "V\x02"));
    ASSERT_TRUE(Terminology::build(bad_version.library, {}, terminology, error)) << error.text();
    // "V\x02" does not have the form of a version label, so the whole label serves as the version,
    // with U+FFFD for the control. The version label keeps the byte as an escape instead, so it
    // can be recovered.
    EXPECT_EQ(terminology.version(), "V\xEF\xBF\xBD");
    EXPECT_EQ(terminology.version_label(), "V%02");
}

// A label is taken apart only if all of it fits "Version : number - dd/mm/yyyy" with a day that
// exists. Otherwise the whole label becomes the number and the date stays empty, so no half-parsed
// value gets out.
TEST(FhirVersionLabel, NumberAndDate)
{
    struct Case {
        const char* label;
        const char* number;
        const char* date;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Version : 01.07 - 06/11/2001", "01.07", "2001-11-06"},
             {"Version : 2 - 29/02/2024", "2", "2024-02-29"},
             {"Version : 2 - 29/02/2023", "Version : 2 - 29/02/2023", ""},   // no such day
             {"Version : 01.07 - 6/11/2001", "Version : 01.07 - 6/11/2001", ""},
             {"Version : 01 07 - 06/11/2001", "Version : 01 07 - 06/11/2001", ""},
             {"Version : - 06/11/2001", "Version : - 06/11/2001", ""},
             {"Version 01.07 - 06/11/2001", "Version 01.07 - 06/11/2001", ""},
             {"Version : 01.07 - 06/11/2001 bis", "Version : 01.07 - 06/11/2001 bis", ""},
             {"1.8", "1.8", ""},
             {"", "", ""},
         }) {
        EditionVersion v = parse_version_label(c.label);
        EXPECT_EQ(v.number, c.number) << c.label;
        EXPECT_EQ(v.date, c.date) << c.label;
    }
}

// The result is the length of the date part: 4 for a year, 7 with the month, 10 with the day, and
// 0 for anything malformed or not in the calendar.
TEST(FhirDates, PrecisionAndTheCalendar)
{
    struct Case {
        const char* date;
        std::size_t precision;
    };
    // A time after the day is allowed and not counted, but a stray character such as the x in
    // "2010-06-30x" spoils the date. 2000 is a leap year and 1900 is not, as a century must divide
    // by 400.
    for (const Case& c : std::initializer_list<Case>{
             {"2010", 4}, {"2010-06", 7}, {"2010-06-30", 10}, {"2010-06-30T10:00:00+01:00", 10},
             {"2000-02-29", 10}, {"1900-02-29", 0}, {"2010-99-99", 0}, {"2010-00", 0},
             {"2010-06-31", 0}, {"0000", 0}, {"201", 0}, {"2010-6-30", 0}, {"2010-06-30x", 0},
             {"31/12/2020", 0}, {"", 0},
         })
        EXPECT_EQ(fhir_date_precision(c.date), c.precision) << c.date;
}

}  // namespace
}  // namespace veltorix::fhir
