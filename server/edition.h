// An edition of the dictionary: one complete load by the library, with the
// CodeSystems made from it. An edition is built whole, then only read, by
// any number of requests at once; the service swaps editions in one step.
#ifndef VELTORIX_SERVER_EDITION_H
#define VELTORIX_SERVER_EDITION_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/library.h"
#include "programs/file_platform.h"
#include "dictionary/path_resolution.h"
#include <nlohmann/json.hpp>

#include "fhir/terminology.h"
#include "server/builtin_platform.h"

namespace veltorix_fhir {

// Where editions come from.
struct Source {
    enum class Kind {
        kInstalled,   // the file the library finds on this machine, or its built-in text
        kFile,        // a named file (--file)
        kBuiltin,     // the built-in text only (--builtin)
    };
    Kind kind = Kind::kInstalled;
    std::string path;   // kFile: the file

    // The file that an edition would be read from now: the named file, or
    // the one the library's path resolution gives (empty when it gives
    // none, `problem` then saying why, and for kBuiltin).
    std::string file(veltorix::PathProblem* problem = nullptr) const;
};

class Edition {
public:
    // Loads an edition from `source` with `canonical` as the base of its
    // URLs. Null with `why` set when the library cannot load (out of memory)
    // or a table cannot be carried as a CodeSystem.
    static std::shared_ptr<const Edition> load(const Source& source, const std::string& canonical,
                                               std::string& why);
    ~Edition();
    Edition(const Edition&) = delete;
    Edition& operator=(const Edition&) = delete;

    // The library's load status: 0 when the file was read and accepted.
    veltorix::Result load_status() const { return library_->load_status(); }
    // The dictionary's Version label as UTF-8 ("Version : 01.07 - 06/11/2001").
    const std::string& version() const { return version_; }
    // What its CodeSystems leave out (a table whose name is not a FHIR id),
    // one line each, for the log.
    const std::vector<std::string>& warnings() const { return warnings_; }
    // Its number and date, read from the Version label ("01.07",
    // "2001-11-06"; a label of another shape is the number, with no date).
    const std::string& number() const { return number_; }
    const std::string& date() const { return date_; }
    // Where it came from, for the log: "file /srv/DICO-FR.ZEV", "built-in text".
    const std::string& origin() const { return origin_; }

    // The library instance, loaded; its queries run side by side.
    veltorix::Library& library() const { return *library_; }
    const veltorix::fhir::Terminology& terminology() const { return terminology_; }
    // When it was loaded, as a FHIR dateTime.
    const std::string& loaded_at() const { return loaded_at_; }
    std::time_t loaded_time() const { return loaded_time_; }
    // The label of its Checksum record, as stored ("" when it has none).
    const std::string& checksum() const { return checksum_; }

    // What the answers about one CodeSystem take from it, made once.
    struct Table {
        std::string resource;      // the CodeSystem, JSON text
        std::string value_set;     // its ValueSet, JSON text
        std::string name;          // the CodeSystem's name
        veltorix::fhir::Json value_set_json;
        // Per concept: its properties as the CodeSystem gives them (an array),
        // and its own label folded as zev search compares it. Its display is
        // the concept's (Concept::display), the same in every answer.
        std::vector<veltorix::fhir::Json> properties;
        std::vector<std::string> folded;
        // Per concept, where `resource` holds its "code" and "display"
        // members ("code":"75","display":"Paris (75)"), the text an
        // expansion's item reads in place: from `begin`, `length` bytes, the
        // display's JSON string the last `display` of them (0: no display).
        struct ConceptText {
            std::uint32_t begin = 0;
            std::uint32_t length = 0;
            std::uint32_t display = 0;
        };
        std::vector<ConceptText> concept_text;

        std::string_view code_and_display(std::size_t i) const
        {
            return std::string_view(resource).substr(concept_text[i].begin,
                                                     concept_text[i].length);
        }
        // The display as a JSON string ("\"Paris (75)\""); empty when none.
        std::string_view display_json(std::size_t i) const
        {
            std::string_view both = code_and_display(i);
            return both.substr(both.size() - concept_text[i].display);
        }
    };
    // The tables, in the order of terminology().code_systems().
    const Table& table(std::size_t index) const { return tables_[index]; }

private:
    Edition() = default;

    // The platform the library reads through; neither: the system's.
    std::unique_ptr<veltorix::FilePlatform> file_platform_;
    std::unique_ptr<BuiltinPlatform> builtin_platform_;
    std::unique_ptr<veltorix::Library> library_;
    veltorix::fhir::Terminology terminology_;
    std::vector<Table> tables_;
    std::string version_;
    std::vector<std::string> warnings_;
    std::string number_;
    std::string date_;
    std::string origin_;
    std::string loaded_at_;
    std::time_t loaded_time_ = 0;
    std::string checksum_;
};

// The time now as a FHIR dateTime, in UTC.
std::string now_as_datetime();
// A time as a FHIR dateTime, in UTC.
std::string as_datetime(std::time_t time);

// UTF-8 text folded as the displays are for a text search (case and accents
// aside); as it is when the dictionary has no byte for one of its characters.
std::string fold_text(const std::string& text);

// JSON text, a stray byte replaced rather than failing.
std::string dump(const veltorix::fhir::Json& json);

// Whether `asked` names this edition: its number, or its whole Version
// label (what CodeSystem.version has been).
bool answers_version(const Edition& edition, std::string_view asked);

// The editions served, newest first; the first is the default.
using EditionList = std::vector<std::shared_ptr<const Edition>>;

// The editions that answer: one slot per source, each replaced in one step.
// A request takes them all once and keeps them to its end, whatever
// replaces them meanwhile. The lock guards only the pointers' copy, never a
// request's work. This is the one place that says which edition answers a
// version.
class Editions {
public:
    // A slot for one more source; its index.
    std::size_t add_slot()
    {
        std::lock_guard<std::mutex> hold(lock_);
        slots_.emplace_back();
        return slots_.size() - 1;
    }
    // The edition that answers when no version is asked for (null when none).
    std::shared_ptr<const Edition> default_edition() const;
    std::shared_ptr<const Edition> current() const { return default_edition(); }
    // The edition that answers `version` (null when none does): of the
    // editions served now, or of a list that all() gave.
    std::shared_ptr<const Edition> find(std::string_view version) const;
    static std::shared_ptr<const Edition> find(const EditionList& editions,
                                               std::string_view version);
    // Every edition, newest first.
    EditionList all() const;
    // The edition of a slot (null when it has none yet).
    std::shared_ptr<const Edition> at(std::size_t slot) const;
    // Puts `edition` in slot `slot` (made when missing).
    void replace(std::size_t slot, std::shared_ptr<const Edition> edition);
    void replace(std::shared_ptr<const Edition> edition) { replace(0, std::move(edition)); }

    // The newest first: by the date of the Version label, then its number,
    // then the later slot.
    static void order(EditionList& editions);

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<const Edition>> slots_;
    EditionList ordered_;   // the slots' editions, newest first
};

}  // namespace veltorix_fhir

#endif
