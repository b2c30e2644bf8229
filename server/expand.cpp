// $expand: the concepts of a value set (a table's, or one given in the
// request), filtered by text, paged by offset and count.
#include <random>
#include <set>

#include "programs/charset.h"
#include "server/value_set_compose.h"
#include "programs/folding.h"

namespace veltorix_fhir {

namespace {

constexpr const char* kContainsProperty =
    "http://hl7.org/fhir/5.0/StructureDefinition/extension-ValueSet.expansion.contains.property";

// A fresh urn:uuid (version 4) naming one expansion.
std::string expansion_identifier()
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uint64_t high = random(), low = random();
    high = (high & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;
    low = (low & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
    char text[48];
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(high >> 32), static_cast<unsigned>((high >> 16) & 0xFFFF),
                  static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 48),
                  static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}

// The text filter, folded as zev search folds; null when there is none.
// A text with a character that the dictionary has no byte for is in no label.
bool folded_filter(const std::string* filter, std::string& folded)
{
    if (filter == nullptr || filter->empty())
        return false;
    std::string bytes;
    veltorix::CharsetError error;
    folded = veltorix::from_utf8(*filter, bytes, error) ? veltorix::fold(bytes) : std::string(1, '\0');
    return true;
}

// A place in an expansion's concepts: a code system it reads, a concept of it.
struct Cursor {
    std::size_t system = 0;
    std::size_t index = 0;
};

// What an expansion lists and how it writes each item. It is read in two
// passes, one that counts the members and sizes the page, one that writes
// the page as the client reads it: neither holds a list of the members
// (but a page's first kRememberedMembers).
struct Listing {
    ValueSetDefinition vs;
    std::vector<SystemRef> systems;     // those read, the excluded ones aside
    std::vector<std::string> heads;     // each one's {"system":...,"version":... of an item
    bool active_only = false;
    bool filtered = false;
    std::string wanted;                 // the filter, folded
    bool designations = false;
    std::set<std::string> properties;

    // Moves `at` to the first member at it or after it; false when none is left.
    bool seek(Cursor& at) const
    {
        for (; at.system < systems.size(); ++at.system, at.index = 0) {
            const SystemRef& ref = systems[at.system];
            const Edition::Table& table = ref.table();
            for (; at.index < ref.cs->concepts.size(); ++at.index) {
                std::size_t i = at.index;
                if (active_only && ref.cs->concepts[i].hidden)
                    continue;
                if (filtered && table.folded[i].find(wanted) == std::string::npos)
                    continue;
                if (vs.contains(ref, i))
                    return true;
            }
        }
        return false;
    }

    // Appends the item of the member at `at` as dump() writes it, its code
    // and display read from the CodeSystem's text.
    void write(const Cursor& at, std::string& out) const
    {
        const SystemRef& ref = systems[at.system];
        const Edition::Table& table = ref.table();
        std::size_t i = at.index;
        out += heads[at.system];
        if (ref.cs->concepts[i].hidden)
            out += ",\"inactive\":true";
        out += ',';
        out += table.code_and_display(i);
        std::string_view display = table.display_json(i);
        if (designations && !display.empty()) {
            out += ",\"designation\":[{\"language\":\"fr-FR\",\"value\":";
            out += display;
            out += "}]";
        }
        if (!properties.empty()) {
            Json extensions = Json::array();
            bool every = properties.count("*") > 0;
            for (const Json& p : table.properties[i]) {
                std::string code = p.value("code", "");
                if (!every && properties.count(code) == 0)
                    continue;
                Json parts = Json::array({{{"url", "code"}, {"valueCode", code}}});
                for (auto field = p.begin(); field != p.end(); ++field)
                    if (field.key().rfind("value", 0) == 0)
                        parts.push_back({{"url", "value"}, {field.key(), field.value()}});
                extensions.push_back({{"url", kContainsProperty}, {"extension", std::move(parts)}});
            }
            if (!extensions.empty()) {
                out += ",\"extension\":";
                out += dump(extensions);
            }
        }
        out += '}';
    }
};

// A page whose items take this much at most is written whole at once.
constexpr std::size_t kWholePageBytes = 64 * 1024;
// The members of a page remembered by the first pass, so that the second
// does not look for them again; past them it looks from the last one.
constexpr std::size_t kRememberedMembers = 1024;

// An expansion's page written item by item as the client reads it: the
// ValueSet's text up to its contains, the items, the text after them.
class ExpansionAnswer final : public AnswerStream {
public:
    ExpansionAnswer(std::shared_ptr<const void> keep, std::unique_ptr<const Listing> listing,
                    std::vector<Cursor> remembered, std::size_t items, std::string before,
                    std::string after, std::size_t size)
        : keep_(std::move(keep)), listing_(std::move(listing)), remembered_(std::move(remembered)),
          left_(items), before_(std::move(before)), after_(std::move(after)), size_(size)
    {
    }

    std::size_t size() const override { return size_; }

    std::size_t read(char* out, std::size_t room) override
    {
        std::size_t written = 0;
        while (room > 0 && (!rest_.empty() || next_part()))
            written += copy_out(rest_, out, room);
        return written;
    }

private:
    enum class Stage { kBefore, kItems, kDone };

    // The next part into rest_; false at the end.
    bool next_part()
    {
        switch (stage_) {
        case Stage::kBefore:
            rest_ = before_;
            stage_ = Stage::kItems;
            return true;
        case Stage::kItems:
            if (written_ < remembered_.size())
                at_ = remembered_[written_];
            if (left_ > 0 && listing_->seek(at_)) {
                part_.clear();
                if (written_ > 0)
                    part_ += ',';
                listing_->write(at_, part_);
                ++at_.index;
                --left_;
                ++written_;
                rest_ = part_;
                return true;
            }
            rest_ = after_;
            stage_ = Stage::kDone;
            return true;
        case Stage::kDone:
            break;
        }
        return false;
    }

    std::shared_ptr<const void> keep_;   // the editions read
    std::unique_ptr<const Listing> listing_;
    std::vector<Cursor> remembered_;   // the page's first members
    Cursor at_;
    std::size_t left_;      // items still to write
    std::size_t written_ = 0;   // items written
    std::string before_;    // up to the contains' "["
    std::string after_;     // from its "]"
    std::size_t size_;
    Stage stage_ = Stage::kBefore;
    std::string part_;
    std::string_view rest_;
};

}  // namespace

HttpResponse expand(const Call& call)
{
    Problem problem;
    auto listing = std::make_unique<Listing>();
    ValueSetDefinition& vs = listing->vs;
    VersionPins pins = VersionPins::read(call);
    if (!check_tx_resources(call, problem) || !value_set_asked(call, vs, problem) ||
        !vs.bind(call, pins, problem))
        return failure(problem);
    std::size_t offset = 0;
    std::size_t count = 0;
    bool active_only = false, designations = false, exclude_nested = true, definitions = false;
    if (!count_parameter(call, "offset", 0, offset, problem) ||
        !count_parameter(call, "count", SIZE_MAX, count, problem) ||
        !flag_parameter(call, "activeOnly", false, active_only, problem) ||
        !flag_parameter(call, "includeDesignations", false, designations, problem) ||
        !flag_parameter(call, "excludeNested", true, exclude_nested, problem) ||
        !flag_parameter(call, "includeDefinition", false, definitions, problem))
        return failure(problem);
    const std::string* filter = call.parameters.find("filter");
    std::string language = display_language(call);
    std::vector<std::string> asked = call.parameters.all("property");
    listing->properties.insert(asked.begin(), asked.end());

    // The designations asked for: the labels are French, the only ones.
    std::vector<std::string> languages = call.parameters.all("designation");
    bool french_asked = languages.empty();
    for (const std::string& asked_language : languages)
        french_asked = french_asked ||
                       is_french(asked_language.substr(asked_language.rfind('|') + 1));
    listing->designations = designations && french_asked;
    listing->active_only = active_only;
    // The code systems left out.
    std::set<std::string> excluded;
    for (const std::string& canonical : call.parameters.all("exclude-system")) {
        std::string url, version;
        split_canonical(canonical, url, version);
        excluded.insert(url);
    }

    listing->filtered = folded_filter(filter, listing->wanted);
    Json used = Json::array();
    for (const SystemRef& ref : vs.systems()) {
        if (excluded.count(ref.cs->url) > 0)
            continue;
        std::string canonical = ref.cs->url + "|" + ref.version();
        used.push_back(parameter("used-codesystem", uri_type(canonical), canonical));
        Json head;
        head["system"] = ref.cs->url;
        if (!ref.version().empty())
            head["version"] = ref.version();
        std::string text = dump(head);
        text.pop_back();   // the item goes on
        listing->systems.push_back(ref);
        listing->heads.push_back(std::move(text));
    }

    // The members counted, and the page's items sized: written at once
    // while they are few, its first members remembered.
    std::size_t total = 0, listed = 0, items_bytes = 0;
    std::vector<Cursor> remembered;
    std::string items, item;
    for (Cursor at; listing->seek(at); ++at.index, ++total) {
        if (total < offset || total - offset >= count)
            continue;
        if (listed++ > 0)
            ++items_bytes;   // the comma
        if (remembered.size() < kRememberedMembers)
            remembered.push_back(at);
        item.clear();
        listing->write(at, item);
        items_bytes += item.size();
        if (items_bytes <= kWholePageBytes)
            (items += listed > 1 ? "," : "") += item;
    }

    // Every parameter that shaped the expansion, defaults included.
    Json echoed = Json::array();
    if (filter != nullptr)
        echoed.push_back(parameter("filter", "valueString", *filter));
    echoed.push_back(parameter("offset", "valueInteger", offset));
    if (call.parameters.find("count") != nullptr)
        echoed.push_back(parameter("count", "valueInteger", count));
    echoed.push_back(parameter("activeOnly", "valueBoolean", active_only));
    echoed.push_back(parameter("includeDesignations", "valueBoolean", designations));
    echoed.push_back(parameter("excludeNested", "valueBoolean", exclude_nested));
    echoed.push_back(parameter("includeDefinition", "valueBoolean", definitions));
    echoed.push_back(
        parameter("displayLanguage", "valueCode", language.empty() ? "fr-FR" : language));
    for (const std::string& p : asked)
        echoed.push_back(parameter("property", "valueString", p));
    for (const std::string& d : languages)
        echoed.push_back(parameter("designation", "valueString", d));
    for (const char* name :
         {"system-version", "check-system-version", "force-system-version", "exclude-system"})
        for (const std::string& v : call.parameters.all(name))
            echoed.push_back(parameter(name, uri_type(v), v));
    for (Json& u : used)
        echoed.push_back(std::move(u));
    if (!is_french(language))
        echoed.push_back(parameter("warning", "valueString",
                                   "the displays are in French (fr-FR), the only language of "
                                   "the dictionary, not in \"" + language + "\""));

    Json out = *vs.resource;
    Json& expansion = out["expansion"];
    std::string identifier = expansion_identifier();
    expansion["identifier"] = identifier;
    expansion["timestamp"] = now_as_datetime();
    expansion["total"] = total;
    expansion["offset"] = offset;
    expansion["parameter"] = std::move(echoed);
    if (listed == 0)
        return success(out);
    // The contains written in place of a stand-in that no resource given
    // can hold: it names this expansion's fresh identifier.
    std::string stand_in = identifier + "#contains";
    expansion["contains"] = stand_in;
    std::string text = dump(out);
    std::size_t at = text.find("\"" + stand_in + "\"");
    std::string before = text.substr(0, at) + "[";
    std::string after = "]" + text.substr(at + stand_in.size() + 2);
    if (items_bytes <= kWholePageBytes)
        return {200, before + items + after};
    std::size_t size = before.size() + items_bytes + after.size();
    return HttpResponse::streamed(std::make_shared<ExpansionAnswer>(
        call.keep_editions(), std::move(listing), std::move(remembered), listed,
        std::move(before), std::move(after), size));
}

}  // namespace veltorix_fhir
