/*
 * Turns a FHIR ValueSet compose into rules and answers whether a concept of a code system's table
 * belongs to it. A definition comes from a resource in the request or from a whole table of the
 * service; read_value_set and read_rule build its rules, following imported value sets
 * recursively. bind() then settles which edition each rule reads, and it has to run before
 * contains(), systems() or system_ref() are used. A concept is in when one include takes it and no
 * exclude does. Failures travel back as false with the Problem filled in.
 */
#include "server/value_set_compose.h"

#include <algorithm>

#include "dictionary/record_reader.h"

namespace veltorix_fhir {

namespace {

// For requests that are understood but ask for more than is evaluated here; malformed ones go
// through invalid().
Problem not_supported(std::string message) { return {400, "not-supported", std::move(message)}; }

// A property's value as text, as a filter compares it.
std::string value_text(const Json& property)
{
    // Takes the first member whose name starts with "value", whatever its type suffix. Strings
    // come back without quotes, a boolean as true or false, and anything else as its JSON text, so
    // a valueInteger of 12 compares as "12". Without such a member the text is empty.
    for (auto field = property.begin(); field != property.end(); ++field) {
        if (field.key().rfind("value", 0) != 0)
            continue;
        if (field.value().is_string())
            return field.value().get<std::string>();
        if (field.value().is_boolean())
            return field.value().get<bool>() ? "true" : "false";
        return field.value().dump();
    }
    return {};
}

// The values of `property` for concept `i`: "code"/"concept" its code,
// "display" its display, "inactive" whether it is hidden, else the
// concept's properties of that code.
std::vector<std::string> values_of(const std::string& property, const SystemRef& ref,
                                   std::size_t i)
{
    // The index must be valid for this edition's table, as concepts and properties are parallel
    // lists.
    const veltorix::fhir::Concept& c = ref.cs->concepts[i];
    if (property == "code" || property == "concept")
        return {c.concept_code};
    if (property == "display")
        return {ref.display(i)};
    // A property may occur several times with the same code; all its values are returned, and
    // matches() accepts a concept when one of them fits.
    std::vector<std::string> values;
    for (const Json& p : ref.table().properties[i])
        if (p.value("code", "") == property)
            values.push_back(value_text(p));
    // An "inactive" property in the table's data takes precedence over the hidden flag, which is
    // used when there is none.
    if (property == "inactive" && values.empty())
        values.push_back(c.hidden ? "true" : "false");
    return values;
}

// Expects a filter accepted by read_filter, which has already refused other ops and prepared the
// value list or the pattern.
bool matches(const ConceptFilter& f, const SystemRef& ref, std::size_t i)
{
    std::vector<std::string> values = values_of(f.property, ref, i);
    // Both sides are booleans: value "true" matches when there is a value (false == false), and
    // value "false" matches when there is none (true == true).
    if (f.op == "exists")
        return values.empty() == (f.value == "false");
    for (const std::string& v : values) {
        // is-a can share the equality test because read_filter admits it on the concept code
        // alone, and a flat table has no descendants.
        if ((f.op == "=" || f.op == "is-a") && v == f.value)
            return true;
        if (f.op == "in" && f.values.count(v) > 0)
            return true;
        // The op is tested first since the pattern is set for regex filters alone, and the length
        // limit bounds the matching work. The whole value has to match: "A.*" takes "A12" but not
        // "BA1".
        if (f.op == "regex" && v.size() <= veltorix::kLineMax && std::regex_match(v, *f.pattern))
            return true;
    }
    return false;
}

// All parts of a rule must agree: the imported value sets, the system, the listed codes and the
// filters. Editions are not compared here; contains() does that for pinned includes.
bool rule_matches(const ComposeRule& rule, const SystemRef& ref, std::size_t i)
{
    for (const auto& imported : rule.imports)
        if (!imported->contains(ref, i))
            return false;
    // A rule without a system has at least one import, as read_rule ensures, so the imports alone
    // have decided by now.
    if (rule.system.empty())
        return true;
    if (rule.system != ref.cs->url)
        return false;
    // An empty code list sets no limit, so the rule then takes the system's concepts that pass the
    // filters.
    if (!rule.codes.empty() && rule.codes.count(ref.cs->concepts[i].concept_code) == 0)
        return false;
    for (const ConceptFilter& f : rule.filters)
        if (!matches(f, ref, i))
            return false;
    return true;
}

// Checks and prepares a filter once, so that matches() can run over many concepts without parsing
// or failing.
bool read_filter(const Json& item, ConceptFilter& f, Problem& problem)
{
    // The null default makes a missing member fail is_string(), so absent and mistyped members are
    // refused alike.
    if (!item.is_object() || !item.value("property", Json()).is_string() ||
        !item.value("op", Json()).is_string() || !item.value("value", Json()).is_string()) {
        problem = invalid("a compose filter needs a property, an op and a value, all strings");
        return false;
    }
    f.property = item["property"].get<std::string>();
    f.op = item["op"].get<std::string>();
    f.value = item["value"].get<std::string>();
    if (f.op == "in") {
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = f.value.find(',', start);
            // "A,B" gives A, then B: the last piece finds no comma, and substr cuts the oversized
            // length at the end of the text. Spaces are kept, and "A,,B" also adds an empty value.
            f.values.insert(f.value.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    } else if (f.op == "regex") {
        // The size is limited before compiling, as the pattern comes from the request.
        if (f.value.size() > kMaxPatternBytes) {
            problem = not_supported("the regex filter's pattern is longer than " +
                                    std::to_string(kMaxPatternBytes) + " bytes");
            return false;
        }
        // The std::regex constructor throws on bad syntax; caught here, it becomes an ordinary
        // Problem. The compiled pattern is shared by copies of the filter.
        try {
            f.pattern = std::make_shared<const std::regex>(f.value, std::regex::ECMAScript);
        } catch (const std::regex_error&) {
            problem = invalid("the regex filter's pattern \"" + f.value + "\" is not a regular expression");
            return false;
        }
    } else if (f.op == "exists") {
        if (f.value != "true" && f.value != "false") {
            problem = invalid("the exists filter's value is \"" + f.value + "\", not true or false");
            return false;
        }
    } else if (f.op == "is-a" && (f.property == "concept" || f.property == "code")) {
        // a flat table: a concept is its own only descendant-or-self
    } else if (f.op != "=") {
        problem = not_supported("the filter op \"" + f.op +
                                "\" is not taken; these tables are flat: =, in, regex, exists, "
                                "and is-a on the concept");
        return false;
    }
    return true;
}

// A tx-resource ValueSet of that url (and version, when given), or null.
const Json* tx_value_set(const Call& call, std::string_view url, std::string_view version)
{
    // The first match in request order wins, and an empty version accepts any. The pointer refers
    // to JSON held by the call, so it must not outlive it.
    for (const Json* resource : call.complex.all("tx-resource"))
        if (resource->value("resourceType", "") == "ValueSet" && resource->value("url", "") == url &&
            (version.empty() || resource->value("version", "") == version))
            return resource;
    return nullptr;
}

// An include or exclude of a compose.
bool read_rule(const Call& call, const Json& item, ComposeRule& rule, Problem& problem,
               const std::vector<std::string>& importing)
{
    if (!item.is_object()) {
        problem = invalid("a compose include or exclude is not an object");
        return false;
    }
    // An empty system is allowed for now; a table's value set below may supply it, and the test
    // after the loop catches a rule that still has nothing to select from.
    rule.system = item.value("system", "");
    rule.version = item.value("version", "");
    if (item.contains("valueSet")) {
        // A value set given as tx-resource, or a whole table's, as the system
        // it stands for.
        for (const Json& url : item["valueSet"]) {
            std::string u, v;
            split_canonical(url.is_string() ? url.get<std::string>() : std::string(), u, v);
            // Value sets in the request come first, so one with the same url as a table's takes
            // its place. Several imports in one rule narrow each other, since rule_matches wants
            // the concept in all of them.
            if (const Json* given = tx_value_set(call, u, v)) {
                auto imported = std::make_shared<ValueSetDefinition>();
                // The chain of urls is passed on so that read_value_set can detect a cycle. It
                // takes its own copy, so two sibling imports of the same value set are not
                // mistaken for one.
                if (!read_value_set(call, *given, *imported, problem, importing))
                    return false;
                rule.imports.push_back(std::move(imported));
                continue;
            }
            const CodeSystem* found = nullptr;
            for (const CodeSystem& cs : call.terminology().code_systems())
                if (cs.value_set_url == u)
                    found = &cs;
            // A rule has room for one system. A table's value set is thus refused when the rule
            // already names another system, be it by its own "system" or by an earlier entry of
            // this list.
            if (found == nullptr || (!rule.system.empty() && rule.system != found->url)) {
                problem = not_supported("a compose that includes the value set \"" + u +
                                        "\" is not taken: only the value sets of this service's "
                                        "tables, and those given as tx-resource, may be included");
                return false;
            }
            rule.system = found->url;
            // A version given on the include itself beats the one after "|" in the value set's
            // url.
            if (rule.version.empty())
                rule.version = v;
        }
    }
    if (rule.system.empty() && rule.imports.empty()) {
        problem = invalid("a compose include or exclude names no system and no value set");
        return false;
    }
    for (const Json& listed : item.value("concept", Json::array())) {
        if (!listed.is_object() || !listed.value("code", Json()).is_string()) {
            problem = invalid("a compose concept has no code");
            return false;
        }
        // Just the code is kept; repeated codes collapse in the set.
        rule.codes.insert(listed["code"].get<std::string>());
    }
    for (const Json& f : item.value("filter", Json::array())) {
        ConceptFilter filter;
        if (!read_filter(f, filter, problem))
            return false;
        rule.filters.push_back(std::move(filter));
    }
    return true;
}

// Each value is read as url|version. When a url is repeated, the last version replaces the earlier
// ones.
void read_pins(const Parameters& parameters, const char* name,
               std::map<std::string, std::string>& out)
{
    for (const std::string& canonical : parameters.all(name)) {
        std::string url, version;
        split_canonical(canonical, url, version);
        out[url] = version;
    }
}

}  // namespace

// The three kinds differ in effect: a fallback serves where no version is named, a force overrides
// a named one, and a check chooses nothing but refuses an edition that does not answer to it.
VersionPins VersionPins::read(const Call& call)
{
    VersionPins pins;
    read_pins(call.parameters, "system-version", pins.fallback);
    read_pins(call.parameters, "force-system-version", pins.force);
    read_pins(call.parameters, "check-system-version", pins.check);
    return pins;
}

// Imported definitions are bound too, with the same pins. On false some rules may be bound and
// others not, so the definition must not be used.
bool ValueSetDefinition::bind(const Call& call, const VersionPins& pins, Problem& problem)
{
    for (auto* rules : {&include, &exclude})
        for (ComposeRule& rule : *rules) {
            for (auto& imported : rule.imports)
                if (!imported->bind(call, pins, problem))
                    return false;
            // A rule made of imports alone has no table of its own; its ref stays empty.
            if (rule.system.empty())
                continue;
            std::string asked = rule.version;
            if (auto f = pins.force.find(rule.system); f != pins.force.end())
                asked = f->second;
            else if (auto d = pins.fallback.find(rule.system);
                     asked.empty() && d != pins.fallback.end())
                asked = d->second;
            // Set for a version from the rule or from a pin alike. With no rule version and a
            // fallback of "2", asked is "2" and contains() holds the include to that edition; with
            // neither, concepts of other editions may match too.
            rule.pinned = !asked.empty();
            switch (find_system(call, rule.system, asked, rule.ref)) {
            case Unknown::kNone:
                break;
            case Unknown::kSystem:
                problem = not_found("the code system \"" + rule.system +
                                    "\" is not served here");
                return false;
            case Unknown::kVersion:
                problem = not_found("version \"" + asked + "\" of the code system \"" +
                                    rule.system + "\" is not served; versions served: " +
                                    versions_served(call, rule.system));
                return false;
            }
            // Tested after the edition is resolved, because a check can be compared only with the
            // edition really used.
            if (auto c = pins.check.find(rule.system);
                c != pins.check.end() && !answers_version(*rule.ref.edition, c->second)) {
                problem = {400, "exception",
                           "check-system-version asks for version \"" + c->second + "\" of " +
                               rule.system + ", but version \"" + rule.ref.version() +
                               "\" is the one used"};
                return false;
            }
        }
    return true;
}

// Takes the concept as its edition and position, so bind() must have run for the edition test on
// pinned includes to mean anything.
bool ValueSetDefinition::contains(const SystemRef& ref, std::size_t i) const
{
    // Comes before the rules, so a hidden concept stays out even when an include lists its code.
    if (!inactive && ref.cs->concepts[i].hidden)
        return false;
    bool in = false;
    // An include pinned to a version keeps that edition's concepts only; an
    // exclude takes out the concept codes it keeps, whatever the edition.
    for (const ComposeRule& rule : include)
        if ((!rule.pinned || rule.ref.edition == ref.edition) && rule_matches(rule, ref, i)) {
            in = true;
            break;
        }
    if (!in)
        return false;
    for (const ComposeRule& rule : exclude)
        if (rule_matches(rule, ref, i))
            return false;
    return true;
}

// Looks at includes alone, as an exclude cannot bring a system in. Duplicates are found by the
// address of the code system, so two editions holding separate tables of one url stay two entries.
std::vector<SystemRef> ValueSetDefinition::systems() const
{
    std::vector<SystemRef> out;
    auto add = [&out](const SystemRef& ref) {
        for (const SystemRef& known : out)
            if (known.cs == ref.cs)
                return;
        out.push_back(ref);
    };
    for (const ComposeRule& rule : include) {
        // A rule with its own system gives just that one, even if it has imports, because
        // rule_matches rejects concepts of other systems.
        if (!rule.system.empty())
            add(rule.ref);
        else
            for (const auto& imported : rule.imports)
                for (const SystemRef& ref : imported->systems())
                    add(ref);
    }
    return out;
}

// Goes through the includes in order and into their imports, and returns the first bound match, or
// null. The pointer lies inside this definition and lasts as long as its rules are left unchanged.
const SystemRef* ValueSetDefinition::system_ref(std::string_view system) const
{
    for (const ComposeRule& rule : include) {
        // The null test passes over rules not bound, and import-only rules when the system asked
        // for is empty.
        if (rule.system == system && rule.ref.cs != nullptr)
            return &rule.ref;
        for (const auto& imported : rule.imports)
            if (const SystemRef* ref = imported->system_ref(system))
                return ref;
    }
    return nullptr;
}

ValueSetDefinition whole_table(const CodeSystem& cs, const Edition::Table& table)
{
    ValueSetDefinition vs;
    vs.url = cs.value_set_url;
    vs.version = cs.version;
    // The empty owner makes this shared_ptr a plain view of the table's JSON: it frees nothing and
    // keeps nothing alive, so the edition must outlive the definition.
    vs.resource = std::shared_ptr<const Json>(std::shared_ptr<const Json>(), &table.value_set_json);
    // A single include with no codes and no filters takes the entire table. Its version is left
    // empty, so it is not pinned unless find_value_set or a pin gives one.
    ComposeRule rule;
    rule.system = cs.url;
    vs.include.push_back(std::move(rule));
    return vs;
}

// The chain of urls is taken by value, so each branch of imports extends its own copy. On false,
// out may be partly filled and should be dropped.
bool read_value_set(const Call& call, const Json& resource, ValueSetDefinition& out,
                    Problem& problem, std::vector<std::string> importing)
{
    if (resource.value("resourceType", "") != "ValueSet") {
        problem = not_supported("a resource given in the request must be a ValueSet");
        return false;
    }
    out.url = resource.value("url", "");
    // If A imports B and B imports A, the chain is A, B when A comes up again, and the request is
    // refused instead of recursing without end.
    if (std::find(importing.begin(), importing.end(), out.url) != importing.end()) {
        problem = {400, "processing", "the value set \"" + out.url + "\" imports itself (through " +
                                          importing.front() + ")"};
        return false;
    }
    // The chain holds the value sets above this one, so its size is the current depth; long chains
    // without a cycle stop here.
    if (importing.size() >= kMaxImportDepth) {
        problem = not_supported("value sets that import one another more than " +
                                std::to_string(kMaxImportDepth) + " deep are not taken");
        return false;
    }
    importing.push_back(out.url);
    out.version = resource.value("version", "");
    // Membership is worked out from the compose, so the copy kept with the definition drops the
    // expansion that was sent. Owning a copy also frees the definition from the call's JSON.
    auto own = std::make_shared<Json>(resource);
    own->erase("expansion");
    out.resource = std::move(own);
    const Json compose = resource.value("compose", Json::object());
    if (!compose.is_object() || !compose.contains("include") || !compose["include"].is_array() ||
        compose["include"].empty()) {
        problem = not_supported("the ValueSet given has no compose.include: only a compose of "
                                "this service's code systems is evaluated");
        return false;
    }
    // Hidden concepts are let in by default; nothing but a literal false keeps them out.
    out.inactive = compose.value("inactive", Json(true)) != Json(false);
    // Both lists go through the same reader, so include and exclude accept the same rules. A
    // missing exclude reads as an empty array.
    for (auto [name, rules] : {std::pair<const char*, std::vector<ComposeRule>*>{"include", &out.include},
                               {"exclude", &out.exclude}}) {
        const Json list = compose.value(name, Json::array());
        if (!list.is_array()) {
            problem = invalid(std::string("compose.") + name + " is not an array");
            return false;
        }
        for (const Json& item : list) {
            ComposeRule rule;
            if (!read_rule(call, item, rule, problem, importing))
                return false;
            rules->push_back(std::move(rule));
        }
    }
    return true;
}

// Meant to run before value sets are looked up: tx_value_set passes over resources of other types,
// so without this refusal a CodeSystem sent along would be ignored in silence.
bool check_tx_resources(const Call& call, Problem& problem)
{
    if (const std::string* supplement = call.parameters.find("useSupplement")) {
        problem = not_supported("the supplement \"" + *supplement +
                                "\" is not taken: this service has no supplements");
        return false;
    }
    for (const Json* resource : call.complex.all("tx-resource")) {
        std::string type = resource->value("resourceType", "");
        if (type == "ValueSet")
            continue;
        if (type == "CodeSystem")
            problem = not_supported(
                "a CodeSystem given in the request (tx-resource) is not taken: this service "
                "answers from its own code systems only");
        else
            problem = not_supported("a tx-resource must be a ValueSet, not \"" + type + "\"");
        return false;
    }
    return true;
}

// A value set from the request wins over a table's. Otherwise the url is matched among the call's
// own code systems, and the table is then taken from the edition that answers the version.
bool find_value_set(const Call& call, std::string_view url, std::string_view version,
                    ValueSetDefinition& out, Problem& problem)
{
    if (const Json* given = tx_value_set(call, url, version))
        return read_value_set(call, *given, out, problem);
    const Edition* edition = call.edition_for(version);
    const CodeSystem* cs = nullptr;
    for (const CodeSystem& candidate : call.terminology().code_systems())
        if (candidate.value_set_url == url)
            cs = &candidate;
    // Looked up again by url because the chosen edition has its own code system objects, and it
    // may lack this one.
    const CodeSystem* in = cs != nullptr && edition != nullptr
                               ? edition->terminology().by_url(cs->url)
                               : nullptr;
    if (in != nullptr) {
        out = whole_table(*in, edition->table(Call::index_in(*edition, *in)));
        // Putting the version on the include makes bind() ask for that edition and pin it; without
        // a version the rule stays open to the pins.
        if (!version.empty())
            out.include.front().version = in->version;
        return true;
    }
    // A known url with a version not served lists the versions that are; an unknown url gets its
    // own message.
    if (cs != nullptr)
        problem = not_found("version \"" + std::string(version) + "\" of the ValueSet \"" +
                            std::string(url) + "\" is not served; versions served: " +
                            versions_served(call, cs->url));
    else
        problem = not_found("no ValueSet here has the url \"" + std::string(url) + "\"");
    return false;
}

// The value set the ValueSet operation is about: the instance of the path,
// `valueSet`, or `url` (with |version, or valueSetVersion).
bool value_set_asked(const Call& call, ValueSetDefinition& vs, Problem& problem)
{
    // A value set sent inline is used as it is, and url and valueSetVersion are then not read.
    if (const Json* given = call.complex.find("valueSet"))
        return read_value_set(call, *given, vs, problem);
    std::string url, version;
    if (const std::string* u = call.parameters.find("url"))
        split_canonical(*u, url, version);
    // Fills the version only when the url has none after "|".
    if (const std::string* v = call.parameters.find("valueSetVersion"); v != nullptr && version.empty())
        version = *v;
    if (!instance_url(call, "url", url, problem))
        return false;
    if (url.empty()) {
        problem = missing("url");
        return false;
    }
    return find_value_set(call, url, version, vs, problem);
}

}  // namespace veltorix_fhir
