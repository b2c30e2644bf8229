/*
 * Reads a dictionary through the library, prepares its JSON text and lookup tables for the
 * answers, and keeps the finished editions in order. Edition::load fills a new object step by step
 * and hands it out as a const shared pointer once it is complete. Its tables follow the order of
 * the terminology's code systems, so one index serves both. Editions keeps the slots and an
 * ordered list of them under one mutex; replace rebuilds that list, while readers hold shared
 * pointers that keep an edition alive after it is replaced.
 */
#include "server/edition.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "programs/charset.h"
#include "dictionary/path_resolution.h"
#include "dictionary/record_reader.h"
#include "fhir/version_label.h"
#include "programs/folding.h"

namespace veltorix_fhir {

std::string now_as_datetime() { return as_datetime(std::time(nullptr)); }

std::string as_datetime(std::time_t time)
{
    std::tm utc;
    // gmtime_r fills the local struct, where gmtime would share one buffer between threads. The
    // text takes 20 characters, as in "1970-01-01T00:00:00Z" for time 0.
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string fold_text(const std::string& text)
{
    std::string bytes;
    veltorix::CharsetError error;
    if (!veltorix::from_utf8(text, bytes, error))
        return text;
    return veltorix::fold(bytes);
}

std::string dump(const veltorix::fhir::Json& json)
{
    // The -1 gives compact text with no spaces or line breaks, and false leaves accented letters
    // as UTF-8. write_resource measures and cuts text in this form, so a change of format here
    // must keep its positions right.
    return json.dump(-1, ' ', false, veltorix::fhir::Json::error_handler_t::replace);
}

namespace {

// A CodeSystem's text, its concept list (`concepts`, taken out of `resource`)
// written last as dump() would write it whole, and where each concept's code
// and display are in it. False when the text is past what the positions count.
bool write_resource(const veltorix::fhir::Json& resource, const veltorix::fhir::Json& concepts,
                    Edition::Table& table)
{
    std::string& text = table.resource;
    text = dump(resource);
    if (concepts.empty())
        return true;
    // The brace is taken off so that the list can be added as the last member; "]}" closes both
    // again. An empty list returned above, with no positions recorded.
    text.pop_back();   // the closing brace
    text += ",\"concept\":[";
    for (std::size_t i = 0; i < concepts.size(); ++i) {
        const veltorix::fhir::Json& item = concepts[i];
        if (i > 0)
            text += ',';
        // Its first members, "code" then "display" when it has one.
        veltorix::fhir::Json head;
        head["code"] = item.value("code", "");
        std::size_t display = 0;
        if (auto found = item.find("display"); found != item.end()) {
            head["display"] = *found;
            display = dump(*found).size();
        }
        std::string item_text = dump(item);
        // The head repeats the item's first two members, so its length without the two braces is
        // their length inside the item. {"code":"75","display":"Paris (75)"} is 36 bytes, which
        // gives length 34 and display 12, quotes included. This holds only while an item begins
        // with "code", then "display" if it has one.
        std::size_t length = dump(head).size() - 2;
        if (text.size() + item_text.size() > UINT32_MAX)
            return false;
        // The added 1 steps over the item's opening brace.
        table.concept_text.push_back({static_cast<std::uint32_t>(text.size() + 1),
                                      static_cast<std::uint32_t>(length),
                                      static_cast<std::uint32_t>(display)});
        text += item_text;
    }
    text += "]}";
    return true;
}

}  // namespace

// Only kInstalled writes to `problem`; the other kinds return first and leave it as the caller set
// it. The path found is also turned into the system's form, and one that does not fit counts as
// kTooLong.
std::string Source::file(veltorix::PathProblem* problem) const
{
    switch (kind) {
    case Kind::kFile:
        return path;
    case Kind::kBuiltin:
        return {};
    case Kind::kInstalled:
        break;
    }
    char resolved[veltorix::kPathSize];
    char opened[veltorix::Platform::kPathMax + 1];
    veltorix::PathProblem why =
        veltorix::resolve_dictionary_path(veltorix::system_platform(), resolved);
    if (why == veltorix::PathProblem::kNone && !veltorix::system_path(resolved, opened))
        why = veltorix::PathProblem::kTooLong;
    if (problem != nullptr)
        *problem = why;
    return why == veltorix::PathProblem::kNone ? std::string(opened) : std::string();
}

std::shared_ptr<const Edition> Edition::load(const Source& source, const std::string& canonical,
                                             std::string& why)
{
    std::shared_ptr<Edition> edition(new Edition);
    veltorix::Platform* platform = nullptr;
    switch (source.kind) {
    case Source::Kind::kFile:
        edition->file_platform_ = std::make_unique<veltorix::FilePlatform>(source.path);
        platform = edition->file_platform_.get();
        break;
    case Source::Kind::kBuiltin:
        edition->builtin_platform_ = std::make_unique<BuiltinPlatform>();
        platform = edition->builtin_platform_.get();
        break;
    case Source::Kind::kInstalled:
        break;
    }
    // The library gets a plain pointer, so the edition owns the platform too. It stays null for
    // kInstalled, which means the system's platform.
    edition->library_ = std::make_unique<veltorix::Library>(platform);
    // A file that is refused does not fail here: the edition then holds the built-in text, and
    // load_status() tells the caller so.
    if (edition->library_->ensure_loaded() != veltorix::kOk) {
        why = "out of memory while loading the dictionary";
        return nullptr;
    }
    std::uint16_t status = 0;
    std::uint16_t tables = 0;
    char version[veltorix::kLineMax] = {};
    char checksum[veltorix::kLineMax] = {};
    edition->library_->version_tables(&status, version, checksum, &tables);
    edition->version_ = veltorix::to_utf8(version);
    edition->checksum_ = checksum;
    veltorix::fhir::EditionVersion parsed = veltorix::fhir::parse_version_label(edition->version_);
    edition->number_ = parsed.number;
    edition->date_ = parsed.date;

    veltorix::fhir::Options fhir_options;
    fhir_options.canonical = canonical;
    veltorix::fhir::Error error;
    if (!veltorix::fhir::Terminology::build(*edition->library_, fhir_options,
                                            edition->terminology_, error)) {
        why = "it cannot be served as FHIR: " + error.text();
        return nullptr;
    }
    for (const veltorix::fhir::Error& left_out : edition->terminology_.warnings())
        edition->warnings_.push_back(left_out.text());
    for (const veltorix::fhir::CodeSystem& cs : edition->terminology_.code_systems()) {
        Table table;
        veltorix::fhir::Json resource = cs.resource();
        table.value_set_json = cs.value_set();
        table.value_set = dump(table.value_set_json);
        table.name = resource.value("name", cs.id);
        veltorix::fhir::Json concepts = veltorix::fhir::Json::array();
        if (auto found = resource.find("concept"); found != resource.end()) {
            // The list is moved out of this copy of the resource so that write_resource can put it
            // last, whatever its place was.
            concepts = std::move(*found);
            resource.erase(found);
        }
        if (!write_resource(resource, concepts, table)) {
            why = "table " + cs.id + " is too large to be served as FHIR";
            return nullptr;
        }
        for (std::size_t i = 0; i < cs.concepts.size(); ++i) {
            // A concept with no item or no properties still gets an empty array, so that position
            // i means the same concept in `properties`, `folded` and cs.concepts.
            const veltorix::fhir::Json* item = i < concepts.size() ? &concepts[i] : nullptr;
            table.properties.push_back(item != nullptr && item->contains("property")
                                           ? (*item)["property"]
                                           : veltorix::fhir::Json::array());
            table.folded.push_back(veltorix::fold(cs.concepts[i].label));
        }
        edition->tables_.push_back(std::move(table));
    }
    edition->loaded_time_ = std::time(nullptr);
    edition->loaded_at_ = as_datetime(edition->loaded_time_);
    if (edition->load_status() == veltorix::kOk)
        edition->origin_ = "file " + (source.kind == Source::Kind::kFile ? source.path : source.file());
    else
        edition->origin_ = "built-in text";
    return edition;
}

bool answers_version(const Edition& edition, std::string_view asked)
{
    // Both comparisons are exact: "01.07" or the whole "Version : 01.07 - 06/11/2001" matches, but
    // "1.07" does not.
    return asked == edition.version() || asked == edition.number();
}

// Expects the list in slot order, since the reversal is what puts the later slot first among
// equals: slots 0 and 1 with the same date and number come out as 1, 0. Dates compare as text,
// which works for year-month-day, and an edition without a date goes after the dated ones.
void Editions::order(EditionList& editions)
{
    // stable: of two editions alike, the later slot first
    std::reverse(editions.begin(), editions.end());
    std::stable_sort(editions.begin(), editions.end(),
                     [](const std::shared_ptr<const Edition>& a,
                        const std::shared_ptr<const Edition>& b) {
                         if (a->date() != b->date())
                             return a->date() > b->date();
                         return a->number() > b->number();
                     });
}

EditionList Editions::all() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return ordered_;
}

std::shared_ptr<const Edition> Editions::default_edition() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return ordered_.empty() ? nullptr : ordered_.front();
}

std::shared_ptr<const Edition> Editions::find(std::string_view version) const
{
    // Searches a copy, so the lock is not held during the comparisons.
    return find(all(), version);
}

std::shared_ptr<const Edition> Editions::find(const EditionList& editions,
                                              std::string_view version)
{
    for (const auto& edition : editions)
        if (answers_version(*edition, version))
            return edition;
    return nullptr;
}

std::shared_ptr<const Edition> Editions::at(std::size_t slot) const
{
    std::lock_guard<std::mutex> hold(lock_);
    return slot < slots_.size() ? slots_[slot] : nullptr;
}

void Editions::replace(std::size_t slot, std::shared_ptr<const Edition> edition)
{
    std::lock_guard<std::mutex> hold(lock_);
    if (slot >= slots_.size())
        slots_.resize(slot + 1);
    // The swap leaves the old edition in the parameter, which outlives the lock. If this was its
    // last owner, its unloading does not hold up readers. A null edition empties the slot, and the
    // loop below leaves it out of the order.
    slots_[slot].swap(edition);
    EditionList ordered;
    for (const auto& e : slots_)
        if (e)
            ordered.push_back(e);
    order(ordered);
    ordered_.swap(ordered);
    // The editions replaced go with the locals, after the lock.
}

Edition::~Edition()
{
    // This body runs before the members are destroyed, so the platform the library reads through
    // still exists during unload().
    if (library_)
        library_->unload();
}

}  // namespace veltorix_fhir
