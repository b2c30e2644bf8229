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

// Checks read_release, which turns the JSON text of a CodeSystem, alone or inside a Bundle, into
// the records of one table, or returns false with a reason. Most tests build their text with
// code_system, read it under the options below, and compare the result flattened by records_of.
// The fixed date in these options is what a concept's dateFin is measured against, so expectations
// do not shift with the day of the run. Another test goes the full circle: it exports the built-in
// dictionary through Terminology and reads each CodeSystem back. Refusals are checked by the
// wording of the error and by the output left as it was.
const ReleaseOptions kToday{"", false, "2026-12-25"};

// A CodeSystem with these concepts (JSON text of the array).
std::string code_system(const std::string& concepts, const std::string& extra = "")
{
    return R"({"resourceType": "CodeSystem", "id": "G12", "status": "active",
               "content": "complete", "title": "Sp\u00e9cialit\u00e9s")" +
           extra + R"(, "concept": )" + concepts + "}";
}

std::string records_of(const Release& r)
{
    // One string per release lets a single comparison check the number of records, their order and
    // four fields of each. Code "30" with first qualifier "3" and label "Zone B" gives "30/3/=Zone
    // B;".
    std::string s;
    for (const ReleaseRecord& record : r.records)
        s += record.code + "/" + record.qualifier1 + "/" + record.qualifier2 + "=" +
             record.label + ";";
    return s;
}

// Reads one text twice, without and then with the inactive concepts. Nested concepts come out
// flat, each parent before its child, as SM03 then SM03-1.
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
    // Titles and labels come back in dictionary bytes, one byte for an accented letter. The
    // literal is split after \xE9 because the "c" that follows is a hex digit and would be taken
    // into the escape.
    EXPECT_EQ(r.title, "Sp\xE9" "cialit\xE9s");
    // SM06 stays: its dateFin is the very day of kToday, so a concept is still valid on its end
    // date, and an "inactive" of false leaves nothing out. SM03-1 stays because 2999 is yet to
    // come.
    EXPECT_EQ(records_of(r), "SM01//=Anatomie;SM03//=Biologie;SM03-1//=Biologie m\xE9" "dicale;"
                             "SM06//=Dermatologie;");
    EXPECT_EQ(r.left_out, (std::vector<std::string>{"SM02", "SM04", "SM05"}));

    // The same r is filled again. Seven records and an empty left_out show that a successful read
    // replaces the former content and does not add to it.
    ReleaseOptions all = kToday;
    all.include_inactive = true;
    ASSERT_TRUE(read_release(text, all, r, error)) << error;
    EXPECT_EQ(r.records.size(), 7u);
    // Index 5 is SM05, as SM03-1 takes index 3. Its U+2019 apostrophe becomes the dictionary byte
    // 0x92.
    EXPECT_EQ(r.records[5].label, "L\x92" "essai");
    EXPECT_TRUE(r.left_out.empty());
}

TEST(FhirRelease, StoredCodeAndQualifiersFromTheProperties)
{
    // The properties decide the key when they are present: "30|3|" is stored as "30" with
    // qualifier "3". "X|Y" has none, so the code is kept whole and its bar does not split it.
    // "A|||2" is marked hidden yet is read like the others, and its missing display gives an empty
    // label.
    std::string text = code_system(R"([
        {"code": "30|3|", "display": "Zone B", "property": [
            {"code": "storedCode", "valueString": "30"},
            {"code": "qualifier1", "valueString": "3"}]},
        {"code": "99|*|", "display": "Non d\u00e9finie", "property": [
            {"code": "storedCode", "valueString": "99"},
            {"code": "qualifier1", "valueString": "*"},
            {"code": "wildcard", "valueCode": "qualifier1"}]},
        {"code": "A|||2", "property": [
            {"code": "storedCode", "valueString": "A"},
            {"code": "hidden", "valueBoolean": true}]},
        {"code": "X|Y", "display": "a code with a bar, as a release may have"}
    ])");
    Release r;
    std::string error;
    ASSERT_TRUE(read_release(text, kToday, r, error)) << error;
    EXPECT_EQ(records_of(r), "30/3/=Zone B;99/*/=Non d\xE9" "finie;A//=;X|Y//=a code with a bar, "
                             "as a release may have;");
}

TEST(FhirRelease, TheCodeSystemOfABundle)
{
    // The ValueSet shares the id G01 but is not counted, so the message speaks of 2 CodeSystems.
    // With two of them and no table named, the reader refuses to choose.
    std::string bundle = R"({"resourceType": "Bundle", "type": "collection", "entry": [
        {"resource": {"resourceType": "CodeSystem", "id": "G01", "status": "active",
                      "content": "complete", "concept": [{"code": "1", "display": "un"}]}},
        {"resource": {"resourceType": "ValueSet", "id": "G01", "status": "active"}},
        {"resource": {"resourceType": "CodeSystem", "id": "G02", "status": "active",
                      "content": "complete", "concept": [{"code": "2", "display": "deux"}]}}]})";
    Release r;
    std::string error;
    EXPECT_FALSE(read_release(bundle, kToday, r, error));
    EXPECT_EQ(error, "the Bundle holds 2 CodeSystems (G01, G02): name one with --table");
    ReleaseOptions g02 = kToday;
    g02.table = "G02";
    ASSERT_TRUE(read_release(bundle, g02, r, error)) << error;
    EXPECT_EQ(records_of(r), "2//=deux;");
    g02.table = "G03";
    EXPECT_FALSE(read_release(bundle, g02, r, error));
    EXPECT_EQ(error, "the Bundle holds no CodeSystem with the id \"G03\" (it holds G01, G02)");

    // The only CodeSystem of a Bundle goes to the table named, as one alone does.
    std::string one = R"({"resourceType": "Bundle", "type": "collection", "entry": [
        {"resource": {"resourceType": "CodeSystem", "id": "G01", "status": "active",
                      "content": "complete", "concept": [{"code": "1", "display": "un"}]}}]})";
    // g02.table is still "G03" from the refusal above. With several CodeSystems the option selects
    // by id; with a single one it names the destination, so r.table is G03 while r.id keeps the
    // resource's own G01.
    ASSERT_TRUE(read_release(one, g02, r, error)) << error;
    EXPECT_EQ(r.table, "G03");
    EXPECT_EQ(r.id, "G01");
}

TEST(FhirRelease, AnExportReadsBackAsItWas)
{
    // The round trip compares dictionary bytes on both sides, so it covers the conversion to UTF-8
    // and back as well as the split of concept codes into stored code and qualifiers.
    test::LibraryOnText t(test::builtin_bytes());
    Terminology terminology;
    Error build_error;
    ASSERT_TRUE(Terminology::build(t.library, {}, terminology, build_error));
    for (const CodeSystem& cs : terminology.code_systems()) {
        Release r;
        std::string error;
        ASSERT_TRUE(read_release(cs.resource().dump(), kToday, r, error)) << error;
        // Fatal on purpose: the loop below uses one index for both lists, and a shorter
        // cs.concepts would be read past its end.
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
    struct Case {
        const char* name;
        std::string text;
        const char* error;   // its beginning
    };
    // 508 characters is one more than the 507 that the expected message allows for this table and
    // code, so the case sits right on the limit.
    const std::string long_display = std::string(R"([{"code": "1", "display": ")") +
                                     std::string(508, 'a') + "\"}]";
    // Concepts are numbered from 1 in document order, a parent before its children: in the
    // duplicate case the nested "1" is concept 3. Columns count from 1 too: the cut-off text has
    // 17 characters, so the parse error falls at column 18.
    const Case cases[] = {
        {"Not JSON", "{\"resourceType\": ", "not JSON: parse error at line 1, column 18"},
        {"Not UTF-8", "{\"resourceType\": \"Code\xFF\"}", "not JSON: "},
        {"An array", "[]", "not a FHIR resource: a JSON array"},
        {"No type", "{}", "not a FHIR resource: it has no resourceType"},
        {"Another type", R"({"resourceType": "Patient"})",
         "a Patient, where a CodeSystem or a Bundle holding one is expected"},
        {"An empty Bundle", R"({"resourceType": "Bundle", "type": "collection"})",
         "the Bundle holds no CodeSystem"},
        {"FHIR R5 profile",
         code_system("[]", R"(, "meta": {"profile": ["http://hl7.org/fhir/StructureDefinition/CodeSystem|5.0.0"]})"),
         "the CodeSystem's profile http://hl7.org/fhir/StructureDefinition/CodeSystem|5.0.0 says "
         "FHIR 5.0.0: only FHIR R4 (4.0.x) is read"},
        {"fhirVersion 3.0.1", code_system("[]", R"(, "fhirVersion": "3.0.1")"),
         "the CodeSystem's fhirVersion says FHIR 3.0.1"},
        {"A fragment", code_system("[]", R"(, "content": "fragment")"),
         "the CodeSystem's content is \"fragment\""},
        {"Duplicate codes", code_system(R"([{"code": "1"}, {"code": "2", "concept": [{"code": "1"}]}])"),
         "the code \"1\" twice: concepts 1 and 3"},
        {"No code", code_system(R"([{"display": "x"}])"), "concept 1 has no code"},
        {"A code not a string", code_system(R"([{"code": 75}])"), "concept 1 has no code"},
        {"Euro sign", code_system(R"([{"code": "1", "display": "5 \u20ac"}])"),
         "concept \"1\": its display, character 3: the character U+20AC"},
        {"A TAB in a code", code_system(R"([{"code": "a\tb"}])"),
         "concept \"a\tb\": its code: the control character 0x09"},
        {"A line end in a display", code_system(R"([{"code": "1", "display": "a\nb"}])"),
         "concept \"1\": its display: the control character 0x0A"},
        {"Too long", code_system(long_display),
         "concept \"1\": its display is 508 characters long; a line of table G12 with this code "
         "leaves room for 507"},
        {"A bad dateFin", code_system(R"([{"code": "1", "property": [{"code": "dateFin", "valueDate": "31/12/2020"}]}])"),
         "concept \"1\": dateFin \"31/12/2020\" is not a date"},
        {"A catalogue", code_system("[]", R"(, "id": "NOM_TABLE")"), "the table NOM_TABLE is the dictionary's own"},
        {"No id", R"({"resourceType": "CodeSystem", "status": "active", "content": "complete"})",
         "the CodeSystem has no id: name the table with --table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        // A marker to show that a refused read does not touch the caller's id.
        r.id = "untouched";
        std::string error;
        EXPECT_FALSE(read_release(c.text, kToday, r, error));
        // Compares just the beginning, as the table gives some messages in part. An error shorter
        // than expected still fails, since substr then returns all of it.
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << error;
        EXPECT_EQ(r.id, "untouched");
    }

    // Nesting as deep as a few megabytes allow: no recursion runs out of stack.
    std::string deep = code_system(R"([{"code": "1", "concept": [)" + std::string(1000000, '[') +
                                   std::string(1000000, ']') + "]}]");
    // The million nested arrays stand where a child of concept "1" should be, hence "concept 2".
    // That message comes from the check of concepts, so the parser has already gone through the
    // whole depth.
    Release nested;
    std::string nested_error;
    EXPECT_FALSE(read_release(deep, kToday, nested, nested_error));
    EXPECT_EQ(nested_error, "concept 2 is not an object");

    // One byte over the limit. Spaces alone are not JSON either, so getting the size message shows
    // that the length is checked before any parsing.
    std::string big(kMaxReleaseBytes + 1, ' ');
    Release r;
    std::string error;
    EXPECT_FALSE(read_release(big, kToday, r, error));
    EXPECT_EQ(error, "larger than 64 MiB: not a release of one table");
}

}  // namespace
}  // namespace veltorix::fhir
