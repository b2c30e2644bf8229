// $validate-code on CodeSystem and ValueSet: whether a code, a Coding or a
// CodeableConcept (valid when one of its codings is) is in the code system
// or value set asked about, with its display.
#include <algorithm>
#include <optional>
#include <set>

#include "server/value_set_compose.h"

namespace veltorix_fhir {

namespace {

// One coding to check, and where it is in the request.
struct Candidate {
    std::string system;
    // Empty when the request gives none. On a CodeSystem validate_code then puts in the version
    // asked for, and check() goes on to the pins and the value set's own edition.
    std::string version;
    std::string code;
    // Unset skips the display check, while an empty string that was sent is compared like any
    // other text.
    std::optional<std::string> display;
    std::string path;   // "" for the code parameters, "Coding", "CodeableConcept.coding[0]"

    // Path "Coding" and field "system" give "Coding.system"; an empty path gives plain "system",
    // the name of the request parameter itself.
    std::string at(const char* field) const
    {
        return path.empty() ? std::string(field) : path + "." + field;
    }
};

// What a candidate's check found.
struct Checked {
    // Stays false on the early returns of check(), which sets it once all the issues are known.
    bool valid = false;
    std::vector<Issue> issues;
    // When the system is served but the version is not, this is written system|version.
    std::string unknown;       // the canonical of a code system not served
    // For a version that is not served, the version asked for; it stays empty when the system
    // itself is unknown.
    std::string version;       // the version used
    std::string display;       // the concept's display, when found
    bool inactive = false;     // a record hidden by an earlier one
};

// Absent members become empty strings, which later steps read as "not given". A display that is
// not a string counts as absent, so it is not checked.
Candidate from_coding(const Json& coding, std::string path)
{
    Candidate c;
    c.system = coding.value("system", "");
    c.version = coding.value("version", "");
    c.code = coding.value("code", "");
    if (coding.contains("display") && coding["display"].is_string())
        c.display = coding["display"].get<std::string>();
    c.path = std::move(path);
    return c;
}

// The candidates of the request: a CodeableConcept's codings, a Coding, or
// the code parameters.
bool candidates_of(const Call& call, bool value_set, std::vector<Candidate>& out,
                   Problem& problem)
{
    // The first form present wins: codeableConcept, then coding, then the code parameters. An
    // empty coding list is refused here because validate_code reads the first result without
    // testing for an empty list.
    if (const Json* cc = call.complex.find("codeableConcept")) {
        const Json codings = cc->value("coding", Json::array());
        if (!codings.is_array() || codings.empty()) {
            problem = invalid("the codeableConcept has no coding");
            return false;
        }
        for (std::size_t i = 0; i < codings.size(); ++i) {
            if (!codings[i].is_object()) {
                problem = invalid("a coding of the codeableConcept is not an object");
                return false;
            }
            // The index is kept in the path, so an issue about the second coding's code points at
            // CodeableConcept.coding[1].code.
            out.push_back(from_coding(codings[i], "CodeableConcept.coding[" + std::to_string(i) + "]"));
        }
        return true;
    }
    if (const Json* coding = call.complex.find("coding")) {
        out.push_back(from_coding(*coding, "Coding"));
        return true;
    }
    const std::string* code = call.parameters.find("code");
    if (code == nullptr) {
        problem = {400, "required", "one of the parameters \"code\", \"coding\" or "
                                    "\"codeableConcept\" is needed"};
        return false;
    }
    Candidate c;
    c.code = *code;
    // On a value set, "url" names the value set and "system" the code system.
    const char* system = "system";
    if (const std::string* s = call.parameters.find(system))
        c.system = *s;
    // The first non-empty value wins. A CodeSystem request tries "version" before "systemVersion";
    // on a ValueSet both entries are "systemVersion", so a "version" parameter is not taken for
    // the code system's.
    for (const char* name : {value_set ? "systemVersion" : "version", "systemVersion"})
        if (const std::string* v = call.parameters.find(name); v != nullptr && c.version.empty())
            c.version = *v;
    if (const std::string* d = call.parameters.find("display"))
        c.display = *d;
    // The path stays empty, which marks the plain code parameters: validate_code infers a missing
    // system for them even without inferSystem.
    out.push_back(std::move(c));
    return true;
}

// Takes off trailing spaces and nothing else: "Abc  " compares equal to "Abc", while case, leading
// spaces and inner spaces still count.
std::string trimmed_right(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// Also added when the system or the code is unknown, so that a ValueSet request reports not-in-vs
// beside the cause.
Issue not_in(const Candidate& c, const ValueSetDefinition& vs)
{
    return {"error", "code-invalid", "not-in-vs",
            "The provided code '" + c.system + "#" + c.code + "' was not found in the value set '" +
                vs.canonical() + "'",
            c.at("code")};
}

// What is checked of a candidate beyond its code (valueSetMode).
struct Checks {
    // The defaults amount to ALL_CHECKS; checks_asked changes just what the request names.
    bool membership = true;
    bool display = true;
    bool lenient = false;   // a wrong display is a warning
    bool infer = false;     // inferSystem
};

// "mode" is looked at when "valueSetMode" is absent. A word outside the three modes fails the
// request instead of falling back to ALL_CHECKS.
bool checks_asked(const Call& call, Checks& checks, Problem& problem)
{
    if (!flag_parameter(call, "lenient-display-validation", false, checks.lenient, problem) ||
        !flag_parameter(call, "inferSystem", false, checks.infer, problem))
        return false;
    const std::string* mode = call.parameters.find("valueSetMode");
    if (mode == nullptr)
        mode = call.parameters.find("mode");
    if (mode == nullptr || *mode == "ALL_CHECKS")
        return true;
    if (*mode == "CHECK_MEMBERSHIP_ONLY")
        checks.display = false;
    else if (*mode == "NO_MEMBERSHIP_CHECK")
        checks.membership = false;
    else {
        problem = invalid("valueSetMode \"" + *mode + "\" is not one of ALL_CHECKS, "
                          "CHECK_MEMBERSHIP_ONLY, NO_MEMBERSHIP_CHECK");
        return false;
    }
    return true;
}

// Checks one candidate: its system and version served, its code in it, in
// the value set (when there is one), its display the concept's.
Checked check(const Call& call, const Candidate& c, const ValueSetDefinition* vs,
              const VersionPins& pins, const Checks& checks)
{
    Checked out;
    std::string version = c.version;
    // A forced version replaces even the one the coding names, while a fallback fills an empty
    // one. For a coding with version "1", a force of "2" gives "2", but a fallback of "3" leaves
    // "1".
    if (auto f = pins.force.find(c.system); f != pins.force.end())
        version = f->second;
    else if (auto d = pins.fallback.find(c.system); version.empty() && d != pins.fallback.end())
        version = d->second;
    SystemRef ref;
    Unknown unknown = Unknown::kNone;
    // Relies on bind() having run, since that is what fills the references system_ref() returns. A
    // version known by now skips this step, so the code is looked up in that edition even if the
    // value set uses another.
    if (vs != nullptr && version.empty()) {
        // The value set's own choice of edition for that system.
        if (const SystemRef* read = vs->system_ref(c.system))
            ref = *read;
    }
    if (ref.cs == nullptr)
        unknown = find_system(call, c.system, version, ref);
    if (unknown == Unknown::kSystem) {
        out.unknown = c.system;
        out.issues.push_back({"error", "not-found", "not-found",
                              "A definition for CodeSystem '" + c.system +
                                  "' could not be found, so the code cannot be validated",
                              c.at("system")});
    } else if (unknown == Unknown::kVersion) {
        out.unknown = c.system + "|" + version;
        out.version = version;
        out.issues.push_back({"error", "not-found", "not-found",
                              "A definition for CodeSystem '" + c.system + "' version '" +
                                  version + "' could not be found, so the code cannot be "
                                  "validated. Valid versions: " + versions_served(call, c.system),
                              c.at("system")});
    }
    // No edition was resolved, so nothing below may use ref; the result goes back with valid still
    // false.
    if (unknown != Unknown::kNone) {
        if (vs != nullptr)
            out.issues.push_back(not_in(c, *vs));
        return out;
    }
    out.version = ref.version();
    // A mismatch is recorded as an error and the code is still looked up, so one answer can list
    // both faults. The same pin failing on a value set's rule makes bind() refuse the whole
    // request.
    if (auto k = pins.check.find(c.system);
        k != pins.check.end() && !answers_version(*ref.edition, k->second))
        out.issues.push_back({"error", "exception", "version-error",
                              "The version '" + out.version + "' of CodeSystem '" + c.system +
                                  "' is not the version '" + k->second +
                                  "' that check-system-version asks for",
                              c.at("version")});
    const veltorix::fhir::Concept* record = ref.cs->find(c.code);
    if (record == nullptr) {
        out.issues.push_back({"error", "code-invalid", "invalid-code",
                              "Unknown code '" + c.code + "' in the CodeSystem '" + c.system +
                                  "' version '" + out.version + "'",
                              c.at("code")});
        if (vs != nullptr)
            out.issues.push_back(not_in(c, *vs));
        return out;
    }
    // display() and contains() take the record's position in its table, not its code.
    std::size_t i = ref.index(*record);
    out.display = ref.display(i);
    out.inactive = record->hidden;
    // Without a value set, or with NO_MEMBERSHIP_CHECK, the candidate counts as a member and
    // contains() is not called.
    bool member = vs == nullptr || !checks.membership || vs->contains(ref, i);
    if (!member)
        out.issues.push_back(not_in(c, *vs));
    bool display_ok = !checks.display || !c.display ||
                      trimmed_right(*c.display) == trimmed_right(out.display);
    if (!display_ok)
        out.issues.push_back({checks.lenient ? "warning" : "error", "invalid", "invalid-display",
                              "Wrong Display Name '" + *c.display + "' for " + c.system + "#" +
                                  c.code + ". Valid display is '" + out.display + "' (fr-FR)",
                              c.at("display")});
    if (record->hidden)
        out.issues.push_back({"warning", "business-rule", "code-comment",
                              "The concept '" + c.code + "' has a status of inactive: an "
                              "earlier record of its table answers its lookups",
                              c.at("code")});
    // Validity follows from the severities gathered above, so a new check needs no more than to
    // add its issue. A wrong display alone gives false, but true under lenient-display-validation,
    // where it is a warning; the inactive notice does not invalidate either.
    out.valid = std::none_of(out.issues.begin(), out.issues.end(),
                             [](const Issue& issue) { return issue.severity == "error"; });
    return out;
}

// The code system the CodeSystem operation is about: the instance of the
// path, or `url` (with |version). False with `problem` for an instance not
// served, or another url given with it.
bool code_system_asked(const Call& call, std::string& url, std::string& version, Problem& problem)
{
    // A version after "|" in the url beats the "version" parameter, which fills an empty one.
    if (const std::string* given = call.parameters.find("url"))
        split_canonical(*given, url, version);
    if (const std::string* v = call.parameters.find("version"); v != nullptr && version.empty())
        version = *v;
    return instance_url(call, "url", url, problem);
}

}  // namespace

// Reads the options and candidates, settles the value set or code system asked about, checks the
// candidates one by one and folds the results into a single Parameters answer. A malformed request
// or an unresolved value set ends in failure(); a code that is merely wrong is a normal answer
// with result false.
HttpResponse validate_code(const Call& call)
{
    bool value_set = call.route.resource == Resource::kValueSet;
    Problem problem;
    Checks checks;
    if (!check_tx_resources(call, problem) || !checks_asked(call, checks, problem))
        return failure(problem);
    std::vector<Candidate> candidates;
    if (!candidates_of(call, value_set, candidates, problem))
        return failure(problem);
    VersionPins pins = VersionPins::read(call);

    ValueSetDefinition vs;
    std::string asked_url, asked_version;
    if (value_set) {
        // bind() must follow the reading of the rules and come before the loop below, because
        // systems(), system_ref() and contains() work on the editions it resolves.
        if (!value_set_asked(call, vs, problem) || !vs.bind(call, pins, problem))
            return failure(problem);
    } else if (!code_system_asked(call, asked_url, asked_version, problem)) {
        return failure(problem);
    }

    std::vector<Issue> issues;
    std::vector<Checked> results;
    // Candidates are changed in place, since the answer reports the system filled in here. Each
    // pass adds exactly one result or leaves the function, which keeps results[k] the result of
    // candidates[k].
    for (Candidate& c : candidates) {
        if (!value_set) {
            // With neither a url nor a system there is no table to look in, so the request fails
            // as a whole.
            if (asked_url.empty() && c.system.empty()) {
                return failure(missing("url"));
            }
            if (c.system.empty())
                c.system = asked_url;
            if (c.version.empty())
                c.version = asked_version;
            if (!asked_url.empty() && c.system != asked_url) {
                // Another system's coding is never valid for this one.
                Checked other;
                other.issues.push_back({"error", "invalid", "invalid-data",
                                        "The system '" + c.system + "' is not the code system '" +
                                            asked_url + "' that is validated against",
                                        c.at("system")});
                results.push_back(std::move(other));
                continue;
            }
        } else if (c.system.empty()) {
            // inferSystem, or a value set of one system: that system.
            std::set<std::string> systems;
            // Collected by url because systems() may list two editions of one code system; they
            // still count as one system here.
            for (const SystemRef& ref : vs.systems())
                systems.insert(ref.cs->url);
            // Plain code parameters get the single system at once; a Coding or a CodeableConcept's
            // coding needs inferSystem as well.
            if (systems.size() == 1 && (checks.infer || c.path.empty()))
                c.system = *systems.begin();
            else {
                Checked none;
                none.issues.push_back({"error", "invalid", "cannot-infer",
                                       "The code '" + c.code + "' has no system, and none can be "
                                       "inferred from the value set '" + vs.canonical() + "'",
                                       c.at("system")});
                results.push_back(std::move(none));
                continue;
            }
        }
        results.push_back(check(call, c, value_set ? &vs : nullptr, pins, checks));
    }

    // The answer speaks of the first valid candidate, else the first.
    std::size_t chosen = 0;
    // Index 0 exists, as candidates_of succeeds with at least one candidate.
    for (std::size_t k = 0; k < results.size(); ++k)
        if (results[k].valid) {
            chosen = k;
            break;
        }
    bool result = results[chosen].valid;
    std::string message;
    std::string unknown;
    // Issues are copied, so lowering a severity leaves results as they were. If coding[0] is wrong
    // and coding[1] valid, chosen is 1, and the error of coding[0] becomes information and stays
    // out of the message.
    for (std::size_t k = 0; k < results.size(); ++k)
        for (Issue issue : results[k].issues) {
            // Of a CodeableConcept that is valid, the other codings' faults are notes.
            if (result && k != chosen && issue.severity == "error")
                issue.severity = "information";
            if (issue.severity == "error" || issue.severity == "warning")
                message += (message.empty() ? "" : "; ") + issue.text;
            // Keeps the first unknown system met, which may belong to a candidate other than the
            // chosen one.
            if (unknown.empty())
                unknown = results[k].unknown;
            issues.push_back(std::move(issue));
        }

    const Candidate& c = candidates[chosen];
    const Checked& r = results[chosen];
    Json out;
    out["resourceType"] = "Parameters";
    Json& list = out["parameter"];
    list.push_back(parameter("result", "valueBoolean", result));
    // Empty values are left out of the answer instead of being sent as empty strings.
    if (!c.code.empty())
        list.push_back(parameter("code", "valueCode", c.code));
    if (!c.system.empty())
        list.push_back(parameter("system", uri_type(c.system), c.system));
    if (!r.version.empty())
        list.push_back(parameter("version", "valueString", r.version));
    if (!r.display.empty())
        list.push_back(parameter("display", "valueString", r.display));
    if (r.inactive)
        list.push_back(parameter("inactive", "valueBoolean", true));
    if (const Json* cc = call.complex.find("codeableConcept"))
        list.push_back(parameter("codeableConcept", "valueCodeableConcept", *cc));
    if (!message.empty())
        list.push_back(parameter("message", "valueString", message));
    if (!issues.empty()) {
        Json p;
        p["name"] = "issues";
        p["resource"] = outcome_of(issues);
        list.push_back(std::move(p));
    }
    // Given on failure alone: when another coding is valid, an unknown system did not decide the
    // result.
    if (!result && !unknown.empty())
        list.push_back(parameter("x-caused-by-unknown-system", uri_type(unknown, "valueCanonical"), unknown));
    return success(out);
}

}  // namespace veltorix_fhir
