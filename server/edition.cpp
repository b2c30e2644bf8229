#include "server/edition.h"

#include <ctime>

#include "programs/charset.h"
#include "dictionary/path_resolution.h"
#include "dictionary/record_reader.h"
#include "programs/folding.h"

namespace veltorix_fhir {

std::string now_as_datetime()
{
    std::time_t now = std::time(nullptr);
    std::tm utc;
    gmtime_r(&now, &utc);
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
    return json.dump(-1, ' ', false, veltorix::fhir::Json::error_handler_t::replace);
}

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
    edition->library_ = std::make_unique<veltorix::Library>(platform);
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
        table.resource = dump(resource);
        table.value_set_json = cs.value_set();
        table.value_set = dump(table.value_set_json);
        const veltorix::fhir::Json* concepts =
            resource.contains("concept") ? &resource["concept"] : nullptr;
        for (std::size_t i = 0; i < cs.concepts.size(); ++i) {
            const veltorix::fhir::Json* item =
                concepts != nullptr && i < concepts->size() ? &(*concepts)[i] : nullptr;
            table.properties.push_back(item != nullptr && item->contains("property")
                                           ? (*item)["property"]
                                           : veltorix::fhir::Json::array());
            table.folded.push_back(veltorix::fold(cs.concepts[i].label));
        }
        edition->tables_.push_back(std::move(table));
    }
    edition->loaded_at_ = now_as_datetime();
    if (edition->load_status() == veltorix::kOk)
        edition->origin_ = "file " + (source.kind == Source::Kind::kFile ? source.path : source.file());
    else
        edition->origin_ = "built-in text";
    return edition;
}

Edition::~Edition()
{
    if (library_)
        library_->unload();
}

}  // namespace veltorix_fhir
