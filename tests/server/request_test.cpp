// What the service reads from a request, without HTTP: routes, query
// strings, Parameters bodies and the formats accepted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/framing.h"
#include "server/request.h"

namespace veltorix_fhir {
namespace {

// One table serves accepted and refused paths: a row with status 0 must give a route with the
// listed resource, id and operation, and another row must give no route and a problem with that
// status and a message.
TEST(Routes, PathsAndWhatTheyName)
{
    struct Case {
        const char* path;
        int status;   // 0: a route
        Resource resource;
        const char* id;
        Operation operation;
    };
    // Escapes are decoded before a segment is judged, so %47%30%39 is the id G09 and %24lookup is
    // the operation $lookup. An escape that cannot be decoded gives 400, even under a resource
    // name that would otherwise be unknown, while a well-formed path that names nothing gives 404.
    // An operation is tied to its resource: $expand is found on ValueSet and refused on
    // CodeSystem.
    const Case cases[] = {
        {"/metadata", 0, Resource::kMetadata, "", Operation::kNone},
        {"/metadata/", 0, Resource::kMetadata, "", Operation::kNone},
        {"/CodeSystem", 0, Resource::kCodeSystem, "", Operation::kNone},
        {"/CodeSystem/G09", 0, Resource::kCodeSystem, "G09", Operation::kNone},
        {"/CodeSystem/%47%30%39", 0, Resource::kCodeSystem, "G09", Operation::kNone},
        {"/CodeSystem/$lookup", 0, Resource::kCodeSystem, "", Operation::kLookup},
        {"/CodeSystem/%24lookup", 0, Resource::kCodeSystem, "", Operation::kLookup},
        {"/CodeSystem/G09/$validate-code", 0, Resource::kCodeSystem, "G09", Operation::kValidateCode},
        {"/ValueSet/G09/$expand", 0, Resource::kValueSet, "G09", Operation::kExpand},
        {"/ValueSet/$expand", 0, Resource::kValueSet, "", Operation::kExpand},
        {"/$versions", 0, Resource::kServer, "", Operation::kVersions},
        {"/CodeSystem/_search", 0, Resource::kCodeSystem, "", Operation::kNone},
        {"/", 404, {}, "", {}},
        {"/$lookup", 404, {}, "", {}},
        {"/CodeSystem/$versions", 404, {}, "", {}},
        {"/CodeSystem/_search/x", 404, {}, "", {}},
        {"", 404, {}, "", {}},
        {"metadata", 404, {}, "", {}},
        {"/Patient", 404, {}, "", {}},
        {"/ValueSet/$lookup", 404, {}, "", {}},
        {"/CodeSystem/$expand", 404, {}, "", {}},
        {"/CodeSystem/G09/x", 404, {}, "", {}},
        {"/CodeSystem/$lookup/G09", 404, {}, "", {}},
        {"/CodeSystem//$lookup", 404, {}, "", {}},
        {"/CodeSystem/G09/$lookup/x", 404, {}, "", {}},
        {"/CodeSystem/%4", 400, {}, "", {}},
        {"/Code%ZZ", 400, {}, "", {}},
    };
    for (const Case& c : cases) {
        Problem problem{};
        std::optional<Route> route = parse_route(c.path, problem);
        // The resource, id and operation of a refused row are mere fillers, so the loop moves on
        // before they are compared.
        if (c.status != 0) {
            EXPECT_FALSE(route) << c.path;
            EXPECT_EQ(problem.status, c.status) << c.path;
            EXPECT_FALSE(problem.message.empty()) << c.path;
            continue;
        }
        // An assertion, not an expectation: the lines below dereference the optional, which must
        // hold a route by then. A failure here ends the whole test, later rows included.
        ASSERT_TRUE(route) << c.path << ": " << problem.message;
        EXPECT_EQ(route->resource, c.resource) << c.path;
        EXPECT_EQ(route->id, c.id) << c.path;
        EXPECT_EQ(route->operation, c.operation) << c.path;
        // The expected flag is derived from the path's own text, so the table needs no column for
        // it. In the accepted /CodeSystem/_search row the id is also empty, which shows that
        // _search is not taken for an id.
        EXPECT_EQ(route->search, std::string(c.path).find("_search") != std::string::npos) << c.path;
    }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs are compared as a whole vector, so their order and any repeated name count as well as
// their text.
TEST(Query, DecodedPairsInOrder)
{
    struct Case {
        const char* query;
        Pairs pairs;
    };
    // A plus sign becomes a space but %2B stays a plus, so a+b%2Bc%20d reads as "a b+c d". The
    // first equals sign splits name from value, which leaves "1=2" as the value of x=1=2. Empty
    // pieces between ampersands are skipped, and a name alone gets an empty value. The name
    // property may come twice, and both values are kept.
    const Case cases[] = {
        {"", {}},
        {"code=75", {{"code", "75"}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        {"flag", {{"flag", ""}}},
        {"x=a+b%2Bc%20d", {{"x", "a b+c d"}}},
        {"x=%C3%A9t%C3%A9", {{"x", "\xC3\xA9t\xC3\xA9"}}},
        {"x=1=2", {{"x", "1=2"}}},
        {"property=a&property=b", {{"property", "a"}, {"property", "b"}}},
        {"filter=%F0%9F%98%80", {{"filter", "\xF0\x9F\x98\x80"}}},
    };
    for (const Case& c : cases) {
        Parameters parameters;
        Problem problem{};
        ASSERT_TRUE(parse_query(c.query, parameters, problem)) << c.query << ": " << problem.message;
        EXPECT_EQ(parameters.items(), c.pairs) << c.query;
    }
}

TEST(Query, RefusedWith400)
{
    // Decoded text must be valid UTF-8 without NUL, in names as in values. %C0%80 is an overlong
    // NUL, %ED%B0%80 the surrogate U+DC00, %F4%90%80%80 the value 0x110000, just past the last
    // code point, and %C3 a lead byte with nothing after it. An empty name is refused too, and so
    // is a second code, unlike a second property.
    for (const char* query : {"x=%", "x=%4", "x=%G0", "%=1", "x=%00", "x%00=1", "x=%FF",
                              "x=%C3", "x=%C0%80", "x=%ED%B0%80", "x=%F4%90%80%80", "=1",
                              "code=1&code=2", "x=\xC3("}) {
        Parameters parameters;
        Problem problem{};
        EXPECT_FALSE(parse_query(query, parameters, problem)) << query;
        EXPECT_EQ(problem.status, 400) << query;
    }
    Parameters parameters;
    Problem problem{};
    // The length is given because a plain C string would end at the NUL and leave the harmless
    // x=a. The five bytes are x, =, a, NUL and b.
    EXPECT_FALSE(parse_query(std::string_view("x=a\0b", 5), parameters, problem));
    EXPECT_EQ(problem.status, 400);
}

// A body is flattened into the same kind of text pairs as a query string, so both ways of asking
// can be compared as Pairs.
TEST(ParametersBody, ValuesAsText)
{
    // The integer 5 becomes "5" and the boolean becomes "false". The Coding is spread into system,
    // version and display under those names, and its own name, coding, does not appear among the
    // pairs; nor does the id of the body.
    const char* body = R"({"resourceType":"Parameters","id":"p","parameter":[
        {"name":"url","valueUri":"https://x/CodeSystem/G09"},
        {"name":"code","valueCode":"75"},
        {"name":"count","valueInteger":5},
        {"name":"b","valueBoolean":false},
        {"name":"coding","valueCoding":{"system":"s","version":"v","display":"d"}},
        {"name":"property","valueCode":"qualifier1"},
        {"name":"property","valueCode":"storedCode"}]})";
    Parameters parameters;
    Problem problem{};
    ASSERT_TRUE(parse_parameters_body(body, parameters, problem)) << problem.message;
    EXPECT_EQ(parameters.items(), (Pairs{{"url", "https://x/CodeSystem/G09"},
                                         {"code", "75"},
                                         {"count", "5"},
                                         {"b", "false"},
                                         {"system", "s"},
                                         {"version", "v"},
                                         {"display", "d"},
                                         {"property", "qualifier1"},
                                         {"property", "storedCode"}}));
    // A Parameters resource with no parameter array is accepted and yields no pairs, whereas the
    // next test refuses one whose parameter is an object.
    Parameters none;
    EXPECT_TRUE(parse_parameters_body(R"({"resourceType":"Parameters"})", none, problem));
    EXPECT_TRUE(none.items().empty());
}

TEST(ParametersBody, RefusedWith400)
{
    for (const char* body : {
             "", "{", "[]", "null", R"({"resourceType":"Patient"})",
             R"({"parameter":[]})",
             R"({"resourceType":"Parameters","parameter":{}})",
             R"({"resourceType":"Parameters","parameter":[1]})",
             R"({"resourceType":"Parameters","parameter":[{"valueCode":"75"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":7,"valueCode":"75"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":75}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueInteger":1.5}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":"1","valueString":"2"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"x","part":[]}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"x","resource":{}}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"x","valueQuantity":{}}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"c","valueCoding":{"code":1}}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":"a\u0000b"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":"\ud800"}]})",
             "{\"resourceType\":\"Parameters\",\"parameter\":[{\"name\":\"code\",\"valueCode\":\"\xFF\"}]}",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":"1"},{"name":"code","valueCode":"2"}]})",
             R"({"resourceType":"Parameters","parameter":[{"name":"code","valueCode":"1"},{"name":"c","valueCoding":{"code":"2"}}]})",
         }) {
        // A new object for each body: pairs left from an earlier one could make a name look
        // repeated and hide the reason under test.
        Parameters parameters;
        Problem problem{};
        EXPECT_FALSE(parse_parameters_body(body, parameters, problem)) << body;
        EXPECT_EQ(problem.status, 400) << body;
    }
}

// Covers the choice between the _format parameter and the Accept header, then the test of a
// request body's content type.
TEST(Formats, WhatAcceptsJson)
{
    struct Case {
        const char* format;   // null: no _format
        const char* accept;
        bool json;
    };
    const Case cases[] = {
        {nullptr, "", true},
        {nullptr, "*/*", true},
        {nullptr, "application/*", true},
        {nullptr, "application/fhir+json", true},
        {nullptr, "Application/FHIR+JSON; fhirVersion=4.0", true},
        {nullptr, "application/json+fhir", true},
        {nullptr, "text/html, application/json;q=0.9", true},
        {nullptr, "application/fhir+xml", false},
        {nullptr, "application/fhir+json;q=0", false},
        {nullptr, "application/fhir+json; q=0.000, text/html", false},
        {nullptr, "text/*", false},
        {"json", "application/xml", true},
        {"application/fhir+json", "", true},
        {"application/fhir json", "", true},   // its '+' sent unescaped
        {"application/fhir xml", "", false},
        {"xml", "", false},
        {"application/fhir+xml", "*/*", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        std::string format = c.format != nullptr ? c.format : "";
        Problem problem{};
        // Null and a pointer to an empty string differ: with an empty Accept, no _format gives
        // JSON, but an empty _format is refused.
        bool json = accepts_json(c.format != nullptr ? &format : nullptr, c.accept, problem);
        EXPECT_EQ(json, c.json) << (c.format ? c.format : "-") << " / " << c.accept;
        if (!json) {
            EXPECT_EQ(problem.status, 406);
        }
    }
    // Parameters after the semicolon do not matter here. An empty content type is not JSON, in
    // contrast to an empty Accept header.
    EXPECT_TRUE(is_json_content_type("application/fhir+json; charset=utf-8"));
    EXPECT_TRUE(is_json_content_type("application/json"));
    EXPECT_FALSE(is_json_content_type("application/x-www-form-urlencoded"));
    EXPECT_FALSE(is_json_content_type(""));
}

// The framing of a connection's bytes: each case fed at once and byte by
// byte, with the status it is refused with (0: accepted whole).
TEST(Framing, RequestsAcceptedAndRefused)
{
    // A complete request without a body. Placed after another request in a case, it also checks
    // where that one ended: a body length misread would make the framing start this one at the
    // wrong byte.
    const std::string get = "GET /metadata HTTP/1.1\r\nHost: a\r\n\r\n";
    // A head left open, without its closing empty line, so that each case can add its own fields
    // and end the head itself.
    const std::string smuggled = "POST /metadata HTTP/1.1\r\nHost: a\r\n";
    // Builds n parameters: the first stands alone and the loop adds n - 1, so query(3) is
    // p=1&p=1&p=1. With 201 of them the text is only 803 bytes, so the 414 comes from their number
    // and not from the 8 KB limit on the line.
    auto query = [](int n) {
        std::string s = "p=1";
        for (int i = 1; i < n; ++i)
            s += "&p=1";
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        int status;
    };
    // A transfer coding that is well formed but not supported gives 501, while contradictory or
    // malformed framing gives 400. Two Content-Length fields are refused even when they agree. The
    // cases over 8 KB stop before the empty line that would end the head, so the refusal cannot
    // wait for a complete head.
    const Case cases[] = {
        {"a GET", get, 0},
        {"pipelined GETs, empty lines between", get + "\r\n" + get + get, 0},
        {"bare LF line ends", "GET / HTTP/1.1\nHost: a\n\n", 0},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 0},
        {"a body by Content-Length", smuggled + "Content-Length: 5\r\n\r\nHELLO" + get, 0},
        {"a chunked body with an extension and a trailer",
         smuggled + "Transfer-Encoding: chunked\r\n\r\n5;x=1\r\nHELLO\r\n0\r\nT: v\r\n\r\n" + get, 0},
        {"chunked, any case", smuggled + "transfer-encoding: Chunked\r\n\r\n0\r\n\r\n", 0},
        {"two Content-Length", smuggled + "Content-Length: 0\r\nContent-Length: 5\r\n\r\n", 400},
        {"two equal Content-Length", smuggled + "Content-Length: 5\r\ncontent-length: 5\r\n\r\n", 400},
        {"Content-Length and chunked", smuggled + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"space before the colon", smuggled + "Content-Length : 5\r\n\r\n", 400},
        {"tab before the colon", smuggled + "Content-Length\t: 5\r\n\r\n", 400},
        {"an obs-fold", smuggled + "X: a\r\n Content-Length: 5\r\n\r\n", 400},
        {"a folded Content-Length", smuggled + "Content-Length: 0\r\n\t5\r\n\r\n", 400},
        {"a NUL in a value", smuggled + std::string("X: a\0b\r\n\r\n", 10), 400},
        {"a NUL in the path", std::string("GET /metadata\0/x HTTP/1.1\r\nHost: a\r\n\r\n", 39), 400},
        {"a bare CR in a value", smuggled + "X: a\rContent-Length: 5\r\n\r\n", 400},
        {"a bare CR in the request line", "GET /\r HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"chunked on HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"no Host on HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", 400},
        {"two Host", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"two Host on HTTP/1.0", "GET / HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"gzip", smuggled + "Transfer-Encoding: gzip\r\n\r\n", 501},
        {"gzip then chunked", smuggled + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"chunked twice", smuggled + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
        {"an empty coding", smuggled + "Transfer-Encoding: \r\n\r\n", 400},
        {"a malformed Content-Length", smuggled + "Content-Length: 1x\r\n\r\n", 400},
        {"a negative Content-Length", smuggled + "Content-Length: -5\r\n\r\n", 400},
        {"a Content-Length past 64 bits", smuggled + "Content-Length: 99999999999999999999\r\n\r\n", 400},
        {"a field without colon", smuggled + "Content-Length 5\r\n\r\n", 400},
        {"a field name not a token", smuggled + "X(y): 1\r\n\r\n", 400},
        {"a chunk size not hexadecimal", smuggled + "Transfer-Encoding: chunked\r\n\r\nZ\r\n", 400},
        {"a chunk size past 64 bits", smuggled + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n", 400},
        {"a chunk not ending in CRLF", smuggled + "Transfer-Encoding: chunked\r\n\r\n1\r\nAB\r\n", 400},
        {"a folded trailer", smuggled + "Transfer-Encoding: chunked\r\n\r\n0\r\nT: v\r\n w\r\n\r\n", 400},
        {"a request line of three words", "GET  / HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: a\r\n\r\n", 400},
        {"a request line over 8 KB", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n", 414},
        {"a head over 8 KB", "GET / HTTP/1.1\r\nHost: a\r\nX: " + std::string(9000, 'a') + "\r\n", 431},
        {"200 query parameters", "GET /?" + query(200) + " HTTP/1.1\r\nHost: a\r\n\r\n", 0},
        {"201 query parameters", "GET /?" + query(201) + " HTTP/1.1\r\nHost: a\r\n\r\n", 414},
        {"too many fields", "GET / HTTP/1.1\r\nHost: a\r\n" + [] {
             std::string s;
             // A thousand fields of four bytes make about 4,000 bytes, well under 8 KB, so the 431
             // here is due to the number of fields and not to their size.
             for (int i = 0; i < 1000; ++i)
                 s += "X:\r\n";
             return s;
         }(), 431},
    };
    for (const Case& c : cases) {
        Framing whole;
        // The return value is the number of bytes that may go on. Each refused case has its fault
        // in the first request, so the count is 0, even when the head was complete and the fault
        // lies in a chunk after it.
        std::size_t passed = whole.feed(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(whole.failed() ? whole.problem().status : 0, c.status) << c.what;
        EXPECT_EQ(passed, c.status == 0 ? c.bytes.size() : 0u) << c.what;
        Framing bytewise;
        // Feeding stops at the first byte that is not passed on, which is where a refusal shows in
        // this mode. Earlier bytes of the same request have gone on by then, so only the status is
        // compared, not a count.
        for (char b : c.bytes)
            if (bytewise.feed(&b, 1) != 1)
                break;
        EXPECT_EQ(bytewise.failed() ? bytewise.problem().status : 0, c.status) << c.what;
        // Both ways of feeding must also agree on whether a request is still open at the end, for
        // refused cases as well.
        EXPECT_EQ(bytewise.in_request(), whole.in_request()) << c.what;
    }
}

TEST(Framing, RequestsBeforeARefusedOneGoOn)
{
    const std::string good = "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc";
    const std::string bad = "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n";
    Framing framing;
    // Each good request is 50 bytes, body included, so feed passes 100: the two before the bad
    // one. The good one behind it is held back.
    std::string bytes = good + good + bad + good;
    EXPECT_EQ(framing.feed(bytes.data(), bytes.size()), 2 * good.size());
    EXPECT_TRUE(framing.failed());
    // A refusal is final: even a correct request fed afterwards passes no bytes.
    EXPECT_EQ(framing.feed(good.data(), good.size()), 0u);

    // A request refused after its first bytes went on: none of the next.
    Framing split;
    // The first 20 bytes are the 16 of the request line and the word Host, with nothing wrong so
    // far, so they pass. The second Host field comes in the next call, which can hold back its own
    // bytes but not those already passed.
    EXPECT_EQ(split.feed(bad.data(), 20), 20u);
    EXPECT_EQ(split.feed(bad.data() + 20, bad.size() - 20), 0u);
    EXPECT_TRUE(split.failed());
}

TEST(Framing, ARequestUnderWayUntilItsBodyEnds)
{
    const std::string head = "POST / HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\n";
    Framing framing;
    EXPECT_FALSE(framing.in_request());
    // One part of the request line is enough to put a request under way; no complete line or head
    // is needed.
    framing.feed(head.data(), 5);
    EXPECT_TRUE(framing.in_request());
    framing.feed(head.data() + 5, head.size() - 5);
    // The head is complete, but Content-Length announces four more bytes, so the request stays
    // open until they arrive.
    EXPECT_TRUE(framing.in_request());
    framing.feed("abcd", 4);
    // The fourth body byte closes the request at once, with no need for a byte of the next one,
    // and the request is then counted.
    EXPECT_FALSE(framing.in_request());
    EXPECT_EQ(framing.requests(), 1u);
}

}  // namespace
}  // namespace veltorix_fhir
