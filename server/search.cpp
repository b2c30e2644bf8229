/*
 * Answers a search over CodeSystems or ValueSets with a searchset Bundle. One static table pairs
 * each parameter with a test and also feeds search_parameters(). search() sorts the request's
 * parameters into criteria, result controls and ignored names, tests the tables of the editions
 * searched, then cuts a page from the matches. The Bundle is put together as text: its head is
 * dumped first and the entries are appended, whole resources without being parsed. The answer
 * outlives search(), so it is made with the editions kept.
 */
#include "server/search.h"

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "server/answer_stream.h"
#include "server/subset.h"

namespace veltorix_fhir {

namespace {

using veltorix::fhir::CodeSystem;
using veltorix::fhir::Json;

// What a criterion is matched against in one resource.
struct Candidate {
    const Edition& edition;
    const CodeSystem& code_system;
    const Json& value_set;        // the ValueSet: its metadata is the CodeSystem's too
    const std::string& url;       // of the resource searched
};

enum class Match { kExact, kStartsWith, kContains };

using Test = std::function<bool(const Candidate&, const std::string& value, Match)>;

// A member that is missing or not a string reads as empty text; get() on a number or a list would
// throw.
std::string text_of(const Json& resource, const char* name)
{
    auto found = resource.find(name);
    return found != resource.end() && found->is_string() ? found->get<std::string>()
                                                         : std::string();
}

bool token_is(const std::string& have, const std::string& value, Match) { return have == value; }

// A string criterion, case and accents aside: the start of the text, all
// of it (:exact, exactly), or any part (:contains).
bool string_is(const std::string& have, const std::string& value, Match how)
{
    if (how == Match::kExact)
        return have == value;
    // Both sides are folded, or an accented value would miss its own text. An empty value matches
    // any text here, but under :exact above only an empty one.
    std::string text = fold_text(have);
    std::string wanted = fold_text(value);
    // rfind() from 0 looks at the start alone: "care" is found at 0 in "care plan", "plan" is not.
    return how == Match::kContains ? text.find(wanted) != std::string::npos
                                   : text.rfind(wanted, 0) == 0;
}

struct Criterion {
    SearchParameter parameter;
    bool is_string;   // takes :exact and :contains
    Test test;
};

const std::vector<Criterion>& criteria()
{
    // The lambda returned copies the pointer and not the text, so name must outlive the table, as
    // a string literal does.
    auto field = [](const char* name) {
        return [name](const Candidate& c, const std::string& value, Match how) {
            return string_is(text_of(c.value_set, name), value, how);
        };
    };
    // Built once and never changed, as Applied keeps pointers into it. criterion_of() stops at the
    // first row with a name, so names must differ.
    static const std::vector<Criterion> table = {
        {{"_id", "token", "The resource's id: the table's name"}, false,
         [](const Candidate& c, const std::string& value, Match how) {
             return token_is(c.code_system.id, value, how);
         }},
        {{"url", "uri", "The canonical URL"}, false,
         [](const Candidate& c, const std::string& value, Match how) {
             return token_is(c.url, value, how);
         }},
        {{"version", "token",
          "The edition's version (its number or its whole Version label); every edition "
          "served is searched"},
         false,
         [](const Candidate& c, const std::string& value, Match) {
             // This depends on the edition alone, so it holds for all of an edition's resources or
             // for none.
             return answers_version(c.edition, value);
         }},
        {{"name", "string", "The computable name: start, case and accents aside"}, true,
         field("name")},
        {{"title", "string", "The title: start, case and accents aside"}, true, field("title")},
        {{"status", "token", "The status (active)"}, false,
         [](const Candidate& c, const std::string& value, Match how) {
             return token_is(text_of(c.value_set, "status"), value, how);
         }},
        {{"code", "token", "A concept code that the code system defines (or the value set holds)"},
         false,
         [](const Candidate& c, const std::string& value, Match) {
             return c.code_system.find(value) != nullptr;
         }},
    };
    return table;
}

// The result parameters: what to return rather than what matches.
const char* const kControls[] = {"_summary", "_elements", "_count", "_offset", "_format"};

// The values of a criterion, split at the commas that stand for "or"
// ("\," is a comma within a value).
std::vector<std::string> alternatives(const std::string& text)
{
    // "a,b\,c" gives "a" and "b,c"; an empty text gives one empty value, never an empty list, for
    // which any_of in search() would refuse every resource.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash is an escape only right before a comma; elsewhere it stays in the value. The
        // extra ++i keeps that comma from splitting.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == ',') {
            out.back() += ',';
            ++i;
        } else if (text[i] == ',') {
            out.emplace_back();
        } else {
            out.back() += text[i];
        }
    }
    return out;
}

// One criterion as given: its test, the modifier read, its values.
struct Applied {
    const Criterion* criterion;
    Match how;
    std::vector<std::string> values;
};

bool is_control(const std::string& name)
{
    return std::find_if(std::begin(kControls), std::end(kControls),
                        [&](const char* c) { return name == c; }) != std::end(kControls);
}

// The criterion that a parameter name ("title:contains") stands for, or null.
const Criterion* criterion_of(const std::string& name, Match& how)
{
    // "title:contains" splits at 5; with no colon, substr(0, npos) is the whole name. A colon with
    // nothing after it counts as no modifier.
    std::size_t colon = name.find(':');
    std::string base = name.substr(0, colon);
    std::string modifier = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    for (const Criterion& c : criteria()) {
        if (base != c.parameter.name)
            continue;
        if (modifier.empty()) {
            how = c.is_string ? Match::kStartsWith : Match::kExact;
            return &c;
        }
        if (c.is_string && (modifier == "exact" || modifier == "contains")) {
            how = modifier == "exact" ? Match::kExact : Match::kContains;
            return &c;
        }
        // The name is known but not with this modifier, as in "status:exact": the caller ignores
        // it or, when strict, refuses it, rather than match by another rule.
        return nullptr;
    }
    return nullptr;
}

// Blanks are dropped first, so in "respond-async, handling=strict" the text is found at 14, after
// the comma, and ends at 29, the end. No header means not strict.
bool strict(const HttpRequest& request)
{
    const std::string* prefer = request.header("Prefer");
    if (prefer == nullptr)
        return false;
    std::string text;
    for (char c : *prefer)
        if (c != ' ' && c != '\t')
            text += c;
    std::size_t at = 0;
    while ((at = text.find("handling=strict", at)) != std::string::npos) {
        // Both neighbours are looked at so that a longer word, such as "handling=stricter", does
        // not count; the search goes on after it.
        bool starts = at == 0 || text[at - 1] == ',' || text[at - 1] == ';';
        std::size_t end = at + 15;
        bool ends = end == text.size() || text[end] == ',' || text[end] == ';';
        if (starts && ends)
            return true;
        at = end;
    }
    return false;
}

// A query string value, escaped so that the link reads back the same.
std::string escaped(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, a byte above 127 still gives a valid index into kHex: "é" in UTF-8 becomes
    // %C3%A9, a blank %20. Characters that split a query, such as & and =, are escaped; the comma
    // stays, so alternatives remain readable.
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~' || c == ':' || c == '/' ||
                     c == '|' || c == ',';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

Json link(const char* relation, const std::string& url)
{
    return {{"relation", relation}, {"url", url}};
}

// What the search could not do: the parameters it ignored, and the tables of
// the editions searched that are not served (each one's reason in the log
// too); null when nothing.
Json outcome_entry(const std::vector<std::string>& ignored, const EditionList& searched)
{
    Json issues = Json::array();
    for (const std::string& name : ignored)
        issues.push_back({{"severity", "warning"},
                          {"code", "not-supported"},
                          {"diagnostics", "search parameter \"" + name +
                                              "\" is not supported here and was ignored"}});
    for (const auto& edition : searched)
        for (const std::string& warning : edition->warnings())
            issues.push_back(
                {{"severity", "warning"},
                 {"code", "not-supported"},
                 {"details",
                  {{"text", searched.size() > 1 ? "edition " + edition->number() + ": " + warning
                                                : warning}}}});
    if (issues.empty())
        return nullptr;
    return {{"resource", {{"resourceType", "OperationOutcome"}, {"issue", std::move(issues)}}},
            {"search", {{"mode", "outcome"}}}};
}

// Where the links point: the canonical base when the request came to its
// host, the address the request came to otherwise, so that a client can
// follow them.
std::string link_base(const Call& call)
{
    const std::string* host = call.request.header("Host");
    // A Host with a character that could end the host part of a URL would spoil the links, so the
    // canonical base is used.
    if (host == nullptr || host->empty() ||
        host->find_first_of("/?#@ \t\"") != std::string::npos)
        return call.canonical;
    std::size_t scheme = call.canonical.find("://");
    std::string rest =
        scheme == std::string::npos ? call.canonical : call.canonical.substr(scheme + 3);
    std::string canonical_host = rest.substr(0, rest.find('/'));
    if (canonical_host == *host)
        return call.canonical;
    return "http://" + *host;
}

}  // namespace

const std::vector<SearchParameter>& search_parameters()
{
    static const std::vector<SearchParameter> list = [] {
        std::vector<SearchParameter> out;
        for (const Criterion& c : criteria())
            out.push_back(c.parameter);
        return out;
    }();
    return list;
}

HttpResponse search(const Call& call)
{
    bool code_systems = call.route.resource == Resource::kCodeSystem;
    Problem problem;
    Subset subset;
    // The largest size_t stands for no _count; 0 is a real value and asks for no matches.
    std::size_t count = static_cast<std::size_t>(-1);
    std::size_t offset = 0;
    if (!parse_subset(call.parameters, subset, problem) ||
        !count_parameter(call, "_count", count, count, problem) ||
        !count_parameter(call, "_offset", 0, offset, problem))
        return failure(problem);

    // What was asked, in the order given: criteria applied, parameters
    // left out, and the query that the self link shows.
    std::vector<Applied> applied;
    std::vector<std::string> ignored;
    std::string query;
    auto shown = [&query](const std::string& name, const std::string& value) {
        query += (query.empty() ? "" : "&") + escaped(name) + "=" + escaped(value);
    };
    // A parameter given twice makes two criteria that must both hold, while commas give
    // alternatives: "title=a,b&title=c" means (a or b) and c.
    for (const auto& [name, value] : call.parameters.items()) {
        Match how = Match::kExact;
        if (const Criterion* criterion = criterion_of(name, how)) {
            applied.push_back({criterion, how, alternatives(value)});
            shown(name, value);
        } else if (is_control(name)) {
            // What to return is said once.
            if (call.parameters.all(name).size() > 1)
                return failure(invalid("search parameter \"" + name + "\" is given more than once"));
            // page_url() writes the _offset of each link itself; copied here, it would stand there
            // twice.
            if (name != "_format" && name != "_offset")
                shown(name, value);
        } else {
            ignored.push_back(name);
        }
    }
    if (!ignored.empty() && strict(call.request))
        return failure({400, "not-supported",
                        "search parameter \"" + ignored.front() + "\" is not supported here"});

    // Without a version asked for, the default edition's resources; with
    // one, those of every edition served that match.
    bool by_version = std::any_of(applied.begin(), applied.end(), [](const Applied& a) {
        return std::string(a.criterion->parameter.name) == "version";
    });
    // index counts in code_systems() and table() alike: the same place in both is the same table.
    // The pointer relies on the call's edition list.
    struct Found {
        const Edition* edition;
        std::size_t index;
    };
    std::vector<Found> matches;
    EditionList searched;
    for (const auto& edition : call.editions) {
        if (!by_version && edition.get() != &call.edition)
            continue;
        searched.push_back(edition);
        const std::vector<CodeSystem>& all = edition->terminology().code_systems();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Edition::Table& table = edition->table(i);
            Candidate candidate{*edition, all[i], table.value_set_json,
                                code_systems ? all[i].url : all[i].value_set_url};
            // With no criteria all_of is true, so a bare search finds every resource of the
            // default edition.
            bool match = std::all_of(applied.begin(), applied.end(), [&](const Applied& a) {
                return std::any_of(a.values.begin(), a.values.end(), [&](const std::string& v) {
                    return a.criterion->test(candidate, v, a.how);
                });
            });
            if (match)
                matches.push_back({edition.get(), i});
        }
    }

    // _summary=count and _count=0 list no matches and give no paging links; total is still the
    // full number.
    bool entries = subset.summary != Subset::Summary::kCount && count != 0;
    std::size_t page = count == static_cast<std::size_t>(-1) ? matches.size() : count;
    std::string base = link_base(call) + (code_systems ? "/CodeSystem" : "/ValueSet");
    auto page_url = [&](std::size_t at) {
        std::string url = base + "?" + query;
        if (at > 0 || offset > 0)
            url += (query.empty() ? "" : "&") + std::string("_offset=") + std::to_string(at);
        return url.back() == '?' ? url.substr(0, url.size() - 1) : url;
    };

    Json bundle;
    bundle["resourceType"] = "Bundle";
    bundle["type"] = "searchset";
    bundle["total"] = matches.size();
    Json links = Json::array({link("self", page_url(offset))});
    // Of 25 matches with _count=10, _offset=10 gives next at 20 and previous at 0; _offset=20
    // gives no next, as 30 is past the end.
    if (entries && offset + page < matches.size())
        links.push_back(link("next", page_url(offset + page)));
    // An offset below the page size goes back to 0, since 5 - 10 would wrap in an unsigned type.
    if (entries && offset > 0 && page > 0)
        links.push_back(link("previous", page_url(offset > page ? offset - page : 0)));
    bundle["link"] = std::move(links);

    // The Bundle as dump() would write it, its entries last: each whole
    // resource read in place from its edition, which the answer keeps.
    auto answer = std::make_shared<SlicedAnswer>(call.keep_editions());
    std::string head = dump(bundle);
    bool listed = false;
    // The first entry takes the closing brace off the head and opens the list; later ones are set
    // off by a comma. With no entry there is no list at all, FHIR JSON having no empty arrays.
    auto next_entry = [&] {
        if (!listed) {
            head.pop_back();
            answer->add(std::move(head) + ",\"entry\":[");
            listed = true;
        } else {
            answer->add(",");
        }
    };
    if (entries)
        for (std::size_t k = offset; k < matches.size() && k - offset < page; ++k) {
            const Edition& edition = *matches[k].edition;
            const Edition::Table& table = edition.table(matches[k].index);
            const CodeSystem& cs = edition.terminology().code_systems()[matches[k].index];
            // Each edition's resource has a full URL of its own.
            std::string full_url = code_systems ? cs.url : cs.value_set_url;
            // An edition other than the default adds its version after a bar, the form of a
            // versioned canonical reference.
            if (&edition != &call.edition)
                full_url += "|" + cs.version;
            next_entry();
            if (subset.whole()) {
                answer->add("{\"fullUrl\":" + dump(Json(full_url)) + ",\"resource\":");
                answer->add_held(code_systems ? table.resource : table.value_set);
                answer->add(",\"search\":{\"mode\":\"match\"}}");
                continue;
            }
            // The CodeSystem is parsed from its text; the ValueSet is copied from the edition's
            // JSON, so cutting it leaves the edition as it was.
            Json resource = code_systems ? Json::parse(table.resource) : table.value_set_json;
            Json entry = {{"fullUrl", full_url},
                          {"resource", apply_subset(std::move(resource), subset)},
                          {"search", {{"mode", "match"}}}};
            answer->add(dump(entry));
        }
    // Added after total was set, so it is not counted as a match. It may be the first entry, hence
    // next_entry() again.
    if (Json outcome = outcome_entry(ignored, searched); !outcome.is_null()) {
        next_entry();
        answer->add(dump(outcome));
    }
    // The first entry moved head away, so it is read only when nothing was listed.
    answer->add(listed ? std::string("]}") : std::move(head));
    return HttpResponse::streamed(std::move(answer));
}

}  // namespace veltorix_fhir
