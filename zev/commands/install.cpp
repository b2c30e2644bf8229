// zev install: a dictionary file put where the library reads it, once the
// library accepts it, the edition it replaces kept beside it as FILE.bak;
// and, with --restore, that edition put back.
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checking/input_platform.h"
#include "checking/maintenance.h"
#include "cli/command.h"
#include "cli/exit_status.h"
#include "cli/json_output.h"
#include "cli/options.h"
#include "cli/query_answers.h"
#include "cli/session.h"
#include "dictionary/library.h"
#include "dictionary/platform.h"
#include "programs/charset.h"
#include "programs/status.h"
#include "writing/files.h"
#include "writing/os.h"

namespace zev {

namespace {

// What install is asked.
struct InstallOptions {
    std::string file;
    bool restore = false;   // the backup put back
    std::string root;       // a tree the machine's folders are under ("": the machine itself)
    bool force = false;     // over a file with other names
    bool json = false;
};

// Where the suite folder is, for the message that asks for it.
#ifdef _WIN32
constexpr char kSuiteFolderHint[] = "%ProgramData%\\korvelle\\hlx\\coffre";
#else
constexpr char kSuiteFolderHint[] = "/var/lib/korvelle/hlx/coffre";
#endif

// `path`, an absolute path of this system, as it stands under `root`: a
// drive letter dropped, the root's own trailing separators too.
std::string under_root(const std::string& root, const std::string& path)
{
    std::string top = root;
    while (top.size() > 1 && (top.back() == '/' || top.back() == '\\'))
        top.pop_back();
    bool drive = path.size() >= 2 && path[1] == ':';
    return top + path.substr(drive ? 2 : 0);
}

// The system's platform, but that its folders are looked for under a tree:
// path resolution then forms the path the library of that tree would read.
class RootedPlatform final : public veltorix::Platform {
public:
    explicit RootedPlatform(std::string root)
        : root_(std::move(root)), system_(veltorix::system_platform())
    {
    }
    bool common_appdata_folder(char* folder) override
    {
        return system_.common_appdata_folder(folder);
    }
    unsigned os_major_version() override { return system_.os_major_version(); }
    bool folder_exists(const char* pattern) override
    {
        return system_.folder_exists(under_root(root_, pattern).c_str());
    }
    const char* environment(const char* name) override { return system_.environment(name); }
    bool is_absolute(const char* folder) override { return system_.is_absolute(folder); }
    veltorix::PlatformFile* open_read(const char* path) override
    {
        return system_.open_read(path);
    }
    std::size_t read_block(veltorix::PlatformFile* file, unsigned char* buffer,
                           std::size_t size, bool& error) override
    {
        return system_.read_block(file, buffer, size, error);
    }
    bool close(veltorix::PlatformFile* file) override { return system_.close(file); }

private:
    std::string root_;
    veltorix::Platform& system_;
};

// The dictionary file's path on this machine, or under `root`; false, with
// the message written, when path resolution forms none.
bool installed_path(const std::string& root, std::string& path)
{
    FileUsed used;
    if (root.empty()) {
        used = file_resolved(veltorix::system_platform());
    } else {
        RootedPlatform rooted(root);
        used = file_resolved(rooted);
    }
    if (used.path.empty()) {
        report("no dictionary folder: " + used.note + "; create " +
               (root.empty() ? std::string(kSuiteFolderHint) : under_root(root, kSuiteFolderHint)) +
               " first");
        return false;
    }
    path = root.empty() ? used.path : under_root(root, used.path);
    return true;
}

// The whole of `path` in `bytes`; false, with `error` set, when it cannot be
// read.
bool read_all(const std::string& path, std::string& bytes, std::string& error)
{
    Input input;
    if (!input.open(path, error))
        return false;
    while (input.read(bytes, 1 << 16) != 0) {
    }
    if (input.failed()) {
        error = "cannot read " + input.name();
        return false;
    }
    return true;
}

// An edition as the version query names it; `accepted` false when the
// library would not take the bytes (the label is then empty).
struct Edition {
    bool accepted = false;
    veltorix::Result status = veltorix::kOk;
    std::string label;   // UTF-8
};

Edition edition_of(std::string bytes)
{
    Edition e;
    InputPlatform platform(std::move(bytes));
    if (!load_status_of(platform, e.status, [&e](veltorix::Library& library) {
            std::uint16_t status = 0, count = 0;
            Buffer version, checksum;
            library.version_tables(&status, version.text, checksum.text, &count);
            e.label = veltorix::to_utf8(version.text);
        }))
        e.status = veltorix::kOutOfMemory;
    e.accepted = e.status == veltorix::kOk;
    return e;
}

std::string edition_text(const Edition& e)
{
    if (!e.accepted)
        return "not accepted by the library, load status " + veltorix::status_text(e.status);
    return e.label.empty() ? std::string("(no Version record)") : e.label;
}

// What the run did, for either form of report.
struct Installed {
    std::string path;
    Edition edition;
    bool unchanged = false;      // the same bytes were in place already
    bool replaced = false;       // a file was in place
    Edition previous;
    std::string backup;          // where the file replaced is kept
    std::vector<std::string> notes;
};

std::string text_report(const InstallOptions& options, const Installed& done)
{
    std::string out = row(options.restore ? "restored" : "installed", done.path) +
                      row("edition", edition_text(done.edition));
    if (done.unchanged)
        out += "note: the same file was in place already, left as it was\n";
    else if (!done.replaced)
        out += row("previous edition", "none: no file was in place");
    else
        out += row("previous edition", edition_text(done.previous) + ", kept as " + done.backup);
    for (const std::string& note : done.notes)
        out += "note: " + note + "\n";
    return out;
}

std::string json_report(const InstallOptions& options, const Installed& done)
{
    auto label = [](const Edition& e) { return e.accepted ? Json(e.label) : Json(nullptr); };
    bool kept = done.replaced && !done.unchanged;
    Json j;
    j["path"] = done.path;
    j["restored"] = options.restore;
    j["edition"] = label(done.edition);
    j["unchanged"] = done.unchanged;
    j["previous_edition"] = kept ? label(done.previous) : Json(nullptr);
    j["backup"] = kept ? Json(done.backup) : Json(nullptr);
    j["notes"] = done.notes;
    return json_text(j);
}

int run_install(const InstallOptions& options)
{
    if (options.restore == !options.file.empty()) {
        report(options.restore ? "install --restore takes no FILE: it puts back the backup"
                               : "install takes a FILE, or --restore");
        return kExitUsage;
    }
    Installed done;
    if (!installed_path(options.root, done.path))
        return kExitUsage;
    // The backup is beside the file the write replaced: a link's target.
    std::string replaced = done.path;
    std::error_code no_link;
    if (std::filesystem::is_symlink(done.path, no_link)) {
        std::filesystem::path target = std::filesystem::canonical(done.path, no_link);
        if (!no_link)
            replaced = target.string();
    }
    std::string source = options.restore ? replaced + ".bak" : options.file;
    if (options.restore && !os::is_regular_file(source)) {
        report("no backup to restore: " + source + " is not there; " + done.path +
               " is left as it was");
        return kExitNotFound;
    }

    std::string bytes, error;
    if (!read_all(source, bytes, error)) {
        report(error);
        return kExitUsage;
    }
    done.edition = edition_of(bytes);
    if (!done.edition.accepted) {
        report(input_name(source) + " is not accepted by the library, load status " +
               veltorix::status_text(done.edition.status) + ": nothing installed, " + done.path +
               " is left as it was (zev check " + source + " says why)");
        return kExitNotFound;
    }

    std::string old;
    if (os::is_regular_file(done.path) && read_all(done.path, old, error) && old == bytes) {
        done.unchanged = done.replaced = true;
        return finish(options.json ? json_report(options, done) : text_report(options, done),
                      kExitOk);
    }

    NewFile file(done.path, {options.force, true});
    if (!file.write(bytes, error)) {
        report(error);
        return file.refused() ? kExitNotFound : kExitUsage;
    }
    // What was written is read back as the library reads its file.
    veltorix::Result status = veltorix::kOk;
    if (!load_status_of(file.name(), bytes, status)) {
        report("out of memory; " + done.path + " is left as it was");
        return kExitUsage;
    }
    if (status != veltorix::kOk) {
        report("the file written is not accepted, load status " + veltorix::status_text(status) + "; " +
               done.path + " is left as it was");
        return kExitNotFound;
    }
    done.replaced = file.replaces();
    if (done.replaced) {
        done.previous = edition_of(old);
        done.backup = file.target() + ".bak";
    }
    if (!file.commit(error)) {
        report(error);
        return file.refused() ? kExitNotFound : kExitUsage;
    }
    // A first edition is read by every application, whatever user it runs
    // as: readable by all, whatever the umask (a replaced file keeps its own
    // permissions).
    std::error_code ignored;
    if (!done.replaced)
        std::filesystem::permissions(file.target(),
                                     std::filesystem::perms::owner_read |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::add, ignored);
    // The backup is named in the report itself.
    for (const std::string& note : file.notes())
        if (done.backup.empty() || note.find(done.backup) == std::string::npos)
            done.notes.push_back(note);
    return finish(options.json ? json_report(options, done) : text_report(options, done),
                  kExitOk);
}

}  // namespace

Run declare_install(CLI::App& command)
{
    auto a = std::make_shared<InstallOptions>();
    command.add_option("FILE", a->file, "Dictionary file to put in place")->check(kFileName);
    command.add_flag("--restore", a->restore,
                     "Put back the edition that the last install replaced (DICO-FR.ZEV.bak)");
    command.add_option("--root", a->root,
                       "Install under the tree DIR (an image or a package's root), the machine's "
                       "folders read under it")
        ->type_name("DIR")
        ->check(kFileName);
    command.add_flag("--force", a->force,
                     "Replace the file in place even when it has other names (hard links), "
                     "which keep the old edition");
    add_format_option(command, a->json,
                      "path, restored, edition (the Version label),\n"
                      "unchanged, previous_edition (null when none was in place or the\n"
                      "library did not accept it), backup (null when nothing was replaced),\n"
                      "notes.");
    set_help(command,
             "FILE is loaded by the library's own load: unless accepted (load status 0),\n"
             "nothing is installed and the file in place is left as it was. Otherwise it\n"
             "is written to the path the library reads on this machine (zev version names\n"
             "it), or under --root, by the same write as seal: beside the file in place,\n"
             "read back, then renamed over it, keeping its owner, group, permissions, ACLs\n"
             "and extended attributes (a first edition is made readable by all). The file\n"
             "replaced is kept beside it as DICO-FR.ZEV.bak, an older backup replaced.\n"
             "--restore puts the backup back the same way, the edition it replaces becoming\n"
             "the backup in turn.",
             {"zev install NEW.ZEV", "zev install --restore",
              "zev install --root build/image NEW.ZEV"});
    return [a] { return run_install(*a); };
}

}  // namespace zev
