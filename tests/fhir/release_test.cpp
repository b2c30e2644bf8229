// Reading a release: the records a CodeSystem gives, the concepts left out,
// and every input refused with its reason.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "fhir/release.h"
#include "fhir/terminology.h"
#include "support/fakes.h"

namespace veltorix::fhir {
namespace {

// The options the tests start from: no table named, so the CodeSystem's own id gives it; inactive
// concepts left out; and a fixed day to compare dateFin with, so that results don't change with
// the clock. A test that needs another setting copies this and changes one field.
const ReleaseOptions kToday{"", false, "2026-12-25"};

// A CodeSystem with these concepts (JSON text of the array), its id and
// content as given.
std::string code_system(const std::string& concepts, const std::string& extra = "",
                        const std::string& id = "G12", const std::string& content = "complete")
{
    return R"({"resourceType": "CodeSystem", "id": ")" + id + R"(", "status": "active",
               "content": ")" + content + R"(", "title": "Sp\u00e9cialit\u00e9s")" +
           extra + R"(, "concept": )" + concepts + "}";
}

// Flattens the records into one string, in their order, so that a single comparison checks their
// number, order and every field. Empty qualifiers still leave their slashes: code A with label a
// gives "A//=a;".
std::string records_of(const Release& r)
{
    std::string s;
    for (const ReleaseRecord& record : r.records)
        s += record.code + "/" + record.qualifier1 + "/" + record.qualifier2 + "=" +
             record.label + ";";
    return s;
}

// Each concept tries one reason to keep or leave out. SM06 holds the two near misses: an inactive
// property that is false, and a dateFin equal to the options' day, which still counts as valid.
// SM03-1 checks that a nested concept becomes a record of its own, right after its parent.
TEST(FhirRelease, NationalShape)
{
    // Properties of a national release, a retired concept, one ended, one
    // inactive, a nested one, one ending in the future.
    std::string text = code_system(R"([
        {"code": "SM01", "display": "Anatomie", "property": [
            {"code": "dateValid", "valueDateTime": "2001-01-01T00:00:00+01:00"},
            {"code": "dateMaj", "valueDateTime": "2020-05-04T10:00:00+01:00"}]},
        {"code": "SM02", "display": "Anesth\u00e9sie", "property": [
            {"code": "status", "valueCode": "retired"}]},
        {"code": "SM03", "display": "Biologie", "concept": [
            {"code": "SM03-1", "display": "Biologie m\u00e9dicale", "property": [
                {"code": "dateFin", "valueDateTime": "2999-12-31T00:00:00+01:00"}]}]},
        {"code": "SM04", "display": "Chirurgie", "property": [
            {"code": "dateFin", "valueDate": "2010-06-30"}]},
        {"code": "SM05", "display": "L\u2019essai", "property": [
            {"code": "inactive", "valueBoolean": true}]},
        {"code": "SM06", "display": "Dermatologie", "property": [
            {"code": "inactive", "valueBoolean": false},
            {"code": "dateFin", "valueDate": "2026-12-25"}]}
    ])");
    Release r;
    std::string error;
    ASSERT_TRUE(read_release(text, kToday, r, error)) << error;
    EXPECT_EQ(r.table, "G12");
    EXPECT_EQ(r.title, "Sp\xE9" "cialit\xE9s");
    EXPECT_EQ(records_of(r), "SM01//=Anatomie;SM03//=Biologie;SM03-1//=Biologie m\xE9" "dicale;"
                             "SM06//=Dermatologie;");
    // One concept for each reason: SM02 by its status, SM04 by a dateFin in the past, SM05 by
    // inactive being true. The list follows document order.
    EXPECT_EQ(r.left_out, (std::vector<std::string>{"SM02", "SM04", "SM05"}));

    ReleaseOptions all = kToday;
    all.include_inactive = true;
    // The same Release is passed again, still holding the first answer. The empty left_out below
    // therefore also shows that a successful read replaces what was there and adds nothing to it.
    ASSERT_TRUE(read_release(text, all, r, error)) << error;
    // All seven concepts, the nested SM03-1 included. In document order it takes index 3, which
    // puts SM05 at index 5.
    EXPECT_EQ(r.records.size(), 7u);
    // U+2019, the curly apostrophe, is stored as the single byte 92, as in Windows-1252. The same
    // byte written as U+0092 is refused, as two cases of Refused check.
    EXPECT_EQ(r.records[5].label, "L\x92" "essai");
    EXPECT_TRUE(r.left_out.empty());
}

// A concept code here has up to four parts between bars: code, two qualifiers, and a rank for a
// repeated record. "30|3|" gives code 30 with qualifier 3, and "A|||2" is the second record with
// code A and no qualifiers. A percent escape gives one byte, so "B%85|%A0|" has the code B
// followed by byte 85, and the qualifier A0.
TEST(FhirRelease, RecordsFromTheConceptCodes)
{
    // The concept code names the record; the properties may repeat it. A
    // hidden record (inactive, answered by an earlier one) is kept, a label
    // with trailing spaces or stand-ins comes from storedLabel.
    std::string text = code_system(R"([
        {"code": "30|3|", "display": "Zone B", "property": [
            {"code": "storedCode", "valueString": "30"},
            {"code": "qualifier1", "valueString": "3"}]},
        {"code": "99|*|", "display": "Non d\u00e9finie"},
        {"code": "A", "display": "a"},
        {"code": "A|||2", "property": [
            {"code": "storedCode", "valueString": "A"},
            {"code": "inactive", "valueBoolean": true},
            {"code": "notSelectable", "valueBoolean": true}]},
        {"code": "B%85|%A0|", "display": "x \ufffd 50%", "property": [
            {"code": "storedLabel", "valueString": "x %85 50%25  "}]},
        {"code": "C", "display": "gone", "property": [
            {"code": "inactive", "valueBoolean": true}]}
    ])");
    Release r;
    std::string error;
    ASSERT_TRUE(read_release(text, kToday, r, error)) << error;
    // The second A has neither display nor storedLabel, so its label is empty. For the B record
    // storedLabel wins over display: %85 becomes its byte, %25 a percent sign, and the two
    // trailing spaces, which the display lacks, are kept.
    EXPECT_EQ(records_of(r), "30/3/=Zone B;99/*/=Non d\xE9" "finie;A//=a;A//=;"
                             "B\x85/\xA0/=x \x85 50%  ;");
    // C and the second A are both inactive, yet only C is left out: the second A is also
    // notSelectable and carries a rank behind an earlier A.
    EXPECT_EQ(r.left_out, (std::vector<std::string>{"C"}));
}

// Concept 3 gives its status two values. By name valueString comes after valueCode, so "retired"
// is read although "active" stands last in the text, and the concept is left out. Concept 1.1 goes
// for its dateFin of 2010, while its parent 1 and sibling 1.2 stay.
TEST(FhirRelease, WhatIsNotReadLeavesTheRestInPlace)
{
    // Properties the mapping does not read, between those it reads, and
    // members it does not read holding objects and lists: the concepts,
    // their children and their properties come out as if they were not there.
    std::string text = code_system(R"([
        {"code": "1", "designation": [{"language": "en", "value": "one"}, {"value": "un"}],
         "display": "un", "property": [
            {"code": "dateMaj", "valueDateTime": "2020-05-04T10:00:00+01:00"},
            {"code": "storedLabel", "valueString": "un "},
            {"code": "dateValid", "valueDate": "2001-01-01"}],
         "concept": [
            {"code": "1.1", "display": "a", "property": [
                {"code": "dateMaj", "valueDate": "2001-01-01"},
                {"code": "dateFin", "valueDate": "2010-01-01"}]},
            {"code": "1.2", "display": "b", "extension": [{"url": "x", "valueObject": {"a": [1, {}]}}]}]},
        {"code": "2", "display": "deux", "property": [{"code": "dateMaj", "valueDate": "2001-01-01"}]},
        {"code": "3", "display": "trois", "property": [
            {"code": "status", "valueString": "retired", "valueCode": "active"}]}
    ])");
    Release r;
    std::string error;
    ASSERT_TRUE(read_release(text, kToday, r, error)) << error;
    // The label of concept 1 keeps its trailing space, which shows that storedLabel was read even
    // though it stands between two properties that are not.
    EXPECT_EQ(records_of(r), "1//=un ;1.2//=b;2//=deux;");
    // Of two values, the one read is the last by name, wherever it stands.
    EXPECT_EQ(r.left_out, (std::vector<std::string>{"1.1", "3"}));
}

TEST(FhirRelease, TheCodeSystemOfABundle)
{
    // The ValueSet shares the id G01 but is no CodeSystem, so it must be neither counted nor
    // listed in the errors below.
    std::string bundle = R"({"resourceType": "Bundle", "type": "collection", "entry": [
        {"resource": {"resourceType": "CodeSystem", "id": "G01", "status": "active",
                      "content": "complete", "concept": [{"code": "1", "display": "un"}]}},
        {"resource": {"resourceType": "ValueSet", "id": "G01", "status": "active"}},
        {"resource": {"resourceType": "CodeSystem", "id": "G02", "status": "active",
                      "content": "complete", "concept": [{"code": "2", "display": "deux"}]}}]})";
    Release r;
    std::string error;
    // With two CodeSystems and no table named there is no way to choose, so the read is refused
    // and the message lists the ids to choose from.
    EXPECT_FALSE(read_release(bundle, kToday, r, error));
    EXPECT_EQ(error, "the Bundle holds 2 CodeSystems (G01, G02): name one with --table");
    ReleaseOptions g02 = kToday;
    g02.table = "G02";
    ASSERT_TRUE(read_release(bundle, g02, r, error)) << error;
    EXPECT_EQ(records_of(r), "2//=deux;");
    // Among several CodeSystems the table option selects by id, so a name that matches none is an
    // error.
    g02.table = "G03";
    EXPECT_FALSE(read_release(bundle, g02, r, error));
    EXPECT_EQ(error, "the Bundle holds no CodeSystem with the id \"G03\" (it holds G01, G02)");

    // The only CodeSystem of a Bundle goes to the table named, as one alone does.
    std::string one = R"({"resourceType": "Bundle", "type": "collection", "entry": [
        {"resource": {"resourceType": "CodeSystem", "id": "G01", "status": "active",
                      "content": "complete", "concept": [{"code": "1", "display": "un"}]}}]})";
    // The option still says G03. With a single CodeSystem it no longer selects but names the
    // destination: the table becomes G03 while the id stays G01.
    ASSERT_TRUE(read_release(one, g02, r, error)) << error;
    EXPECT_EQ(r.table, "G03");
    EXPECT_EQ(r.id, "G01");
}

// A round trip: the built-in dictionary is turned into CodeSystems, each is written as JSON, and
// reading that must give back the same records in the same order.
TEST(FhirRelease, AnExportReadsBackAsItWas)
{
    test::LibraryOnText t(test::builtin_bytes());
    Terminology terminology;
    Error build_error;
    ASSERT_TRUE(Terminology::build(t.library, {}, terminology, build_error));
    for (const CodeSystem& cs : terminology.code_systems()) {
        Release r;
        std::string error;
        ASSERT_TRUE(read_release(cs.resource().dump(), kToday, r, error)) << error;
        // Inactive concepts are not asked for here, so equal counts mean that nothing exported was
        // left out. It has to be an ASSERT, since the loop below uses one index for both lists.
        ASSERT_EQ(r.records.size(), cs.count());
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            EXPECT_EQ(r.records[i].code, cs.concepts[i].code);
            EXPECT_EQ(r.records[i].qualifier1, cs.concepts[i].qualifier1);
            EXPECT_EQ(r.records[i].qualifier2, cs.concepts[i].qualifier2);
            EXPECT_EQ(r.records[i].label, cs.concepts[i].label);
        }
    }
}

TEST(FhirRelease, Refused)
{
    // The expected text is only a beginning, so a row can stop before the part of a message that
    // doesn't matter to it.
    struct Case {
        const char* name;
        std::string text;
        const char* error;   // its beginning
    };
    // One character more than the 507 that the expected message gives as the room left beside code
    // "1" in table G12.
    const std::string long_display = std::string(R"([{"code": "1", "display": ")") +
                                     std::string(508, 'a') + "\"}]";
    // Several rows fix which fault is reported and how concepts are numbered. Numbers run through
    // the document with children counted, so the nested "1" of the duplicate row is concept 3.
    // "X|Y" with a bad child list is refused for the list, before its form is looked at. In the
    // depth row the outer object is level 1 and the first bracket, at column 88, is level 2, so
    // level 65 is reached at column 151.
    const Case cases[] = {
        {"Not JSON", "{\"resourceType\":\n ", "not JSON that can be read: line 2, column 2: "
         "syntax error while parsing value - unexpected end of input"},
        {"Not UTF-8", "{\"resourceType\": \"Code\xFF\"}", "not JSON that can be read: line 1, "},
        {"A number out of range", code_system("[]", R"(, "count": 1e400)"),
         "not JSON that can be read: line 2, column 82: number overflow parsing '1e400'"},
        {"A key twice", code_system("[]", R"(, "content": "fragment")"),
         "not JSON that can be read: line 2, column 81: the key \"content\" twice in one object"},
        {"A key twice, in a member not read", code_system("[]", R"(, "x": {"a": 1, "a": 2})"),
         "not JSON that can be read: line 2, column 89: the key \"a\" twice"},
        {"An array", "[]", "not a FHIR resource: a JSON array"},
        {"No type", "{}", "not a FHIR resource: it has no resourceType"},
        {"Another type", R"({"resourceType": "Patient"})",
         "a Patient, where a CodeSystem or a Bundle holding one is expected"},
        {"An empty Bundle", R"({"resourceType": "Bundle", "type": "collection"})",
         "the Bundle holds no CodeSystem"},
        {"FHIR R5 profile",
         code_system("[]", R"(, "meta": {"profile": ["http://hl7.org/fhir/StructureDefinition/CodeSystem|5.0.0"]})"),
         "the CodeSystem's profile http://hl7.org/fhir/StructureDefinition/CodeSystem|5.0.0 says "
         "FHIR \"5.0.0\": only FHIR R4 (4.0.x) is read"},
        {"fhirVersion 3.0.1", code_system("[]", R"(, "fhirVersion": "3.0.1")"),
         "the CodeSystem's fhirVersion says FHIR \"3.0.1\""},
        {"fhirVersion nested", code_system("[]", R"(, "fhirVersion": [[["4.0.1"]]])"),
         "the CodeSystem's fhirVersion is a JSON array, not a string"},
        {"fhirVersion long", code_system("[]", R"(, "fhirVersion": ")" + std::string(5000, '9') + "\""),
         "the CodeSystem's fhirVersion says FHIR \"999999999999999999999999999999999999999999999999999"
         "999999999...\": only"},
        {"A fragment", code_system("[]", "", "G12", "fragment"),
         "the CodeSystem's content is \"fragment\""},
        {"Duplicate codes", code_system(R"([{"code": "1"}, {"code": "2", "concept": [{"code": "1"}]}])"),
         "the code \"1\" twice: concepts 1 and 3"},
        {"No code", code_system(R"([{"display": "x"}])"), "concept 1 has no code"},
        {"Concepts not a list", code_system(R"({"code": "1"})"),
         "the CodeSystem: concept is not a list"},
        {"Children not a list, before the code's form",
         code_system(R"([{"code": "1"}, {"code": "X|Y", "concept": 5}])"),
         "concept \"X|Y\": concept is not a list"},
        {"The first concept at fault first",
         code_system(R"([{"code": "1", "property": 5}, {"code": "2", "concept": 5}])"),
         "concept \"1\": property is not a list"},
        {"A code not a string", code_system(R"([{"code": 75}])"), "concept 1 has no code"},
        {"Euro sign", code_system(R"([{"code": "1", "display": "5 \u20ac"}])"),
         "concept \"1\": its display, character 3: the character U+20AC"},
        {"A TAB in a code", code_system(R"([{"code": "a\tb"}])"),
         "concept \"a\\x09b\": its code: the control character 0x09"},
        {"A TAB escaped in a code", code_system(R"([{"code": "a%09b||"}])"),
         "concept \"a%09b||\": its code: a NUL, TAB, CR or LF"},
        {"U+0092 in a display", code_system(R"([{"code": "1", "display": "L\u0092a"}])"),
         "concept \"1\": its display, character 2: a C1 control character"},
        {"U+0092 in a code", code_system(R"([{"code": "L\u0092"}])"),
         "concept \"L\xC2\x92\": its code, character 2: a C1 control character"},
        {"storedCode contradicts", code_system(R"([{"code": "75", "property": [{"code": "storedCode", "valueString": "13"}]}])"),
         "concept \"75\": its property storedCode \"13\" contradicts its code, which gives \"75\""},
        {"qualifier contradicts", code_system(R"([{"code": "B|1|", "property": [{"code": "qualifier1", "valueString": "2"}]}])"),
         "concept \"B|1|\": its property qualifier1 \"2\" contradicts"},
        {"qualifier where none", code_system(R"([{"code": "B", "property": [{"code": "qualifier1", "valueString": "1"}]}])"),
         "concept \"B\": its property qualifier1 \"1\" contradicts its code, which gives \"\""},
        {"The same record twice", code_system(R"([{"code": "B|1|"}, {"code": "X", "property": [{"code": "storedCode", "valueString": "B"}, {"code": "qualifier1", "valueString": "1"}]}])"),
         "concept \"X\": its property storedCode \"B\" contradicts"},
        {"A rank with no first", code_system(R"([{"code": "A|||2"}])"),
         "concept \"A|||2\": its code gives it rank 2 among the records with its code and "
         "qualifiers, where it is number 1"},
        {"A repeat without its rank", code_system(R"([{"code": "B|1|"}, {"code": "B|1||3"}])"),
         "concept \"B|1||3\": its code gives it rank 3"},
        {"A bar not in the form", code_system(R"([{"code": "X|Y"}])"),
         "concept \"X|Y\": not the form code|qualifier1|qualifier2"},
        {"A double space", code_system(R"([{"code": "A  B"}])"),
         "concept \"A  B\": not a FHIR code"},
        {"storedLabel not escaped", code_system(R"([{"code": "1", "display": "5%", "property": [{"code": "storedLabel", "valueString": "5% "}]}])"),
         "concept \"1\": its storedLabel \"5% \": \"% \" is not an escape"},
        {"storedLabel and display differ", code_system(R"([{"code": "1", "display": "a", "property": [{"code": "storedLabel", "valueString": "b "}]}])"),
         "concept \"1\": its display \"a\" is not what its storedLabel \"b \" shows, \"b\""},
        {"A date not of the calendar", code_system(R"([{"code": "1", "property": [{"code": "dateFin", "valueDate": "2010-99-99"}]}])"),
         "concept \"1\": dateFin \"2010-99-99\" is not a date"},
        {"February 30", code_system(R"([{"code": "1", "property": [{"code": "dateFin", "valueDate": "2011-02-29"}]}])"),
         "concept \"1\": dateFin \"2011-02-29\" is not a date"},
        {"The CodeSystem's date", code_system("[]", R"(, "date": "2010-13")"),
         "the CodeSystem's date \"2010-13\" is not a date"},
        {"An id FHIR refuses", code_system("[]", "", "A B"),
         "the table name \"A B\" is not a FHIR id"},
        {"A long id", code_system("[]", "", std::string(300, 'x')),
         "the table name \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not"},
        {"A long list of what is not read", code_system("[]", R"(, "x": [)" + [] {
             // One element to start with and 10000 more, which makes 10001: one above the bound.
             std::string list = "0";
             for (int i = 0; i < 10000; ++i)
                 list += ",0";
             return list;
         }() + "]"),
         "not JSON that can be read: line 2, column 20080: more than 10000 elements in a list \"x\""},
        {"Nested too deep", code_system("[]", R"(, "fhirVersion": )" + std::string(70000, '[') +
                                        std::string(70000, ']')),
         "not JSON that can be read: line 2, column 151: nested more than 64 levels deep"},
        {"A line end in a display", code_system(R"([{"code": "1", "display": "a\nb"}])"),
         "concept \"1\": its display: the control character 0x0A"},
        {"Too long", code_system(long_display),
         "concept \"1\": its display is 508 characters long; a line of table G12 with this code "
         "leaves room for 507"},
        {"A bad dateFin", code_system(R"([{"code": "1", "property": [{"code": "dateFin", "valueDate": "31/12/2020"}]}])"),
         "concept \"1\": dateFin \"31/12/2020\" is not a date"},
        {"A catalogue", code_system("[]", "", "G999"), "the table G999 is the dictionary's own"},
        {"No id", R"({"resourceType": "CodeSystem", "status": "active", "content": "complete"})",
         "the CodeSystem has no id: name the table with --table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        // A marker to show that a refused read leaves the caller's Release as it was.
        r.id = "untouched";
        std::string error;
        EXPECT_FALSE(read_release(c.text, kToday, r, error));
        // Compares only as much of the message as the row gives, and prints the whole of it on a
        // mismatch.
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
        EXPECT_EQ(r.id, "untouched");
    }

    // Concepts nested as deep as the bound lets them: no recursion.
    Release nested;
    std::string nested_error;
    std::string deep;
    // Each turn opens a list and an object, two levels. Thirty turns make 60, and with the outer
    // object and the innermost empty list the text is 62 levels deep, within the 64 allowed.
    for (int i = 0; i < 30; ++i)
        deep += R"([{"code": "c)" + std::to_string(i) + R"(", "concept": )";
    deep += "[]";
    for (int i = 0; i < 30; ++i)
        deep += "}]";
    ASSERT_TRUE(read_release(code_system(deep), kToday, nested, nested_error)) << nested_error;
    EXPECT_EQ(nested.records.size(), 30u);
    // A parent is recorded before its children, so the innermost concept comes last.
    EXPECT_EQ(nested.records.back().code, "c29");

    // One byte over the limit and nothing but spaces. The error is about the size and not about
    // bad JSON, so the length has to be checked before the text is parsed.
    std::string big(kMaxReleaseBytes + 1, ' ');
    Release r;
    std::string error;
    EXPECT_FALSE(read_release(big, kToday, r, error));
    EXPECT_EQ(error, "larger than 64 MiB: not a release of one table");
}

}  // namespace
}  // namespace veltorix::fhir
