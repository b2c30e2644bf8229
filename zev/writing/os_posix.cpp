// The operating system on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "writing/os.h"
#include "writing/temporary.h"

namespace zev::os {

namespace {

std::string last_error() { return std::strerror(errno); }

}  // namespace

void prepare_streams() {}

bool write_stdout(std::string_view bytes, bool)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// What the write keeps of the file it replaces, read before the new file is
// made.
struct Replacement::State : Replacement::Common {
    std::string target;            // the file replaced
    std::string folder, base;      // of the file replaced
    struct stat old {};
    int old_fd = -1;               // the file replaced, open for its ACLs and attributes
    int fd = -1;                   // the new file; `name` a link of it
};

namespace {

// The longest name that the folder holds.
std::size_t name_max(const std::string& folder)
{
    long n = pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

// Removes the temporary files that a run of zev, now dead, left in `folder`
// for `prefix`: ".BASE.zev-PID-XXXXXXXX" whose process no longer exists.
void remove_debris(const std::string& folder, const std::string& prefix)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        unsigned long pid = 0;
        if (!temporary_pid(name, prefix, pid) || pid == static_cast<unsigned long>(getpid()))
            continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;   // alive, or not ours to tell
        std::string path = folder + "/" + std::string(name);
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(path.c_str());
    }
    closedir(dir);
}

// A fresh temporary name for `state`'s target.
std::string fresh_name(const Replacement::State& state)
{
    return state.folder + "/" +
           zev::temporary_name(zev::temporary_prefix(state.base, name_max(state.folder)),
                          static_cast<unsigned long>(getpid()));
}

// What libattr and libacl report while copying: the first failure, with
// the attribute it was about (the one last checked), and errno then.
struct CopyReport {
    error_context context{};
    std::string checking;   // the attribute being copied
    bool failed = false;
    std::string attribute;  // the first failure's, "" when not about one
    int error = 0;
};

void note_failure(error_context* context, const char*, ...)
{
    auto* report = reinterpret_cast<CopyReport*>(context);
    if (report->failed)
        return;
    report->failed = true;
    report->error = errno;
    report->attribute = report->checking;
}

// Which attributes are copied: libattr's choice (the system's xattr.conf:
// not the ACLs, which perm_copy_fd copies, nor what only the kernel writes).
int copied(const char* name, error_context* context)
{
    auto* report = reinterpret_cast<CopyReport*>(context);
    if (attr_copy_check_permissions(name, context) == 0)
        return 0;
    report->checking = name;
    return 1;
}

// How an attribute is named in messages: ACLs as such.
std::string attribute_name(const std::string& name)
{
    if (name == "system.posix_acl_access")
        return "its access ACL (" + name + ")";
    if (name == "system.posix_acl_default")
        return "its default ACL (" + name + ")";
    return "its extended attribute " + name;
}

// Gives the new file what the old one carries: owner and group, ACLs
// (none that the old one lacks), extended attributes, permissions.
bool keep_attributes(Replacement::State& s, std::string& error)
{
    struct stat now;
    if (fstat(s.fd, &now) != 0)
        return s.fail(error, "cannot read what the new file for " + s.target + " is: " +
                                 last_error());
    if (now.st_uid != s.old.st_uid || now.st_gid != s.old.st_gid) {
        if (fchown(s.fd, s.old.st_uid, s.old.st_gid) != 0)
            return s.fail(error,
                          s.target + " belongs to user " + std::to_string(s.old.st_uid) +
                              " and group " + std::to_string(s.old.st_gid) +
                              "; a file written by this user (" + std::to_string(geteuid()) +
                              ") cannot keep them: " + last_error() +
                              ". Nothing written: run zev as its owner",
                          true);
    }
    // The ACLs (replacing those the new file inherits from its folder), then
    // the extended attributes.
    static_assert(offsetof(CopyReport, context) == 0, "a report is its context");
    CopyReport acl;
    acl.context.error = note_failure;
    acl.checking = "system.posix_acl_access";
    if (perm_copy_fd(s.target.c_str(), s.old_fd, s.target.c_str(), s.fd, &acl.context) != 0 ||
        acl.failed)
        return s.fail(error, s.target + " has " + attribute_name("system.posix_acl_access") +
                                 ", which its new content cannot keep: " +
                                 std::strerror(acl.error) + ". Nothing written",
                      true);
    CopyReport attributes;
    attributes.context.error = note_failure;
    if (attr_copy_fd(s.target.c_str(), s.old_fd, s.target.c_str(), s.fd, copied,
                     &attributes.context) != 0 ||
        attributes.failed) {
        if (attributes.attribute.empty())
            return s.fail(error, "cannot read the extended attributes of " + s.target + ": " +
                                     std::strerror(attributes.error) + "; nothing written",
                          true);
        return s.fail(error, s.target + " has " + attribute_name(attributes.attribute) +
                                 ", which its new content cannot keep: " +
                                 std::strerror(attributes.error) + ". Nothing written",
                      true);
    }
    // The permissions last: a change of owner clears the set-user-ID bits.
    if (fchmod(s.fd, s.old.st_mode & 07777) != 0)
        return s.fail(error, s.target + " has the permissions " + [&] {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.old.st_mode & 07777));
            return std::string(mode);
        }() + ", which its new content cannot keep: " + last_error() + ". Nothing written", true);
    return true;
}

// Checks the target and reads what the write must keep.
bool examine(Replacement::State& s, std::string& error)
{
    struct stat link;
    s.target = s.given;
    if (lstat(s.given.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* resolved = realpath(s.given.c_str(), nullptr);
        if (resolved == nullptr)
            return s.fail(error, s.given + " is a symbolic link to a file that does not exist (" +
                                     last_error() + "); nothing written: name the file itself",
                          true);
        s.target = resolved;
        std::free(resolved);
    }
    std::size_t slash = s.target.rfind('/');
    s.folder = slash == std::string::npos ? "." : slash == 0 ? "/" : s.target.substr(0, slash);
    s.base = slash == std::string::npos ? s.target : s.target.substr(slash + 1);
    remove_debris(s.folder, zev::temporary_prefix(s.base, name_max(s.folder)));

    int fd = open(s.target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    bool known = fd >= 0 ? fstat(fd, &s.old) == 0 : stat(s.target.c_str(), &s.old) == 0;
    if (!known) {
        if (fd >= 0)
            close(fd);
        if (errno == ENOENT)
            return true;
        return s.fail(error, "cannot read what " + s.target + " is: " + last_error());
    }
    s.exists = true;
    if (!S_ISREG(s.old.st_mode)) {
        // A device, a pipe or a folder is never replaced by a file
        // (-o /dev/null would swap the device for a file).
        if (fd >= 0)
            close(fd);
        return s.fail(error, s.given + " is not a regular file");
    }
    if (fd < 0)
        return s.fail(error, "cannot open " + s.target + " to read what it carries: " +
                                 last_error() + "; nothing written",
                      true);
    s.old_fd = fd;
    if (s.old.st_nlink > 1) {
        std::string others = other_names_text(s.target, s.old.st_nlink);
        if (!s.options.other_names)
            return s.fail(error, others + "; nothing written (--force writes it anyway)", true);
        s.notes.push_back(others);
    }
    return true;
}

// The new file under a temporary name.
bool create_named(Replacement::State& s, std::string& error)
{
    for (int attempt = 0; attempt < 100 && s.fd < 0; ++attempt) {
        s.name = fresh_name(s);
        // Never an existing file, nor a link planted under that name.
        s.fd = open(s.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    s.exists ? 0600 : 0666);
        if (s.fd < 0 && errno != EEXIST)
            break;
    }
    if (s.fd < 0)
        return s.fail(error, "cannot create a new file in " + s.folder + ": " + last_error());
    s.named = true;
    return true;
}

// The new file, unnamed where the system allows it (it is named once
// complete), otherwise under a temporary name.
bool create(Replacement::State& s, std::string& error)
{
#ifdef O_TMPFILE
    s.fd = open(s.folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, s.exists ? 0600 : 0666);
    if (s.fd >= 0)
        return true;
#endif
    return create_named(s, error);
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Gives the unnamed new file a temporary name; false when the system
// cannot.
bool give_name(Replacement::State& s)
{
    std::string fd_path = "/proc/self/fd/" + std::to_string(s.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = fresh_name(s);
        int r = linkat(AT_FDCWD, fd_path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
#ifdef AT_EMPTY_PATH
        if (r != 0 && errno == ENOENT)
            r = linkat(s.fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
#endif
        if (r == 0) {
            s.name = name;
            s.named = true;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

Replacement::Replacement(const std::string& target, ReplaceOptions options)
    : state_(std::make_unique<State>())
{
    state_->given = target;
    state_->target = target;
    state_->options = options;
}

Replacement::~Replacement()
{
    if (state_->old_fd >= 0)
        close(state_->old_fd);
    if (state_->fd >= 0)
        close(state_->fd);
    if (state_->named)
        unlink(state_->name.c_str());
}

bool Replacement::refused() const { return state_->refused; }
const std::string& Replacement::name() const { return state_->name; }
const std::string& Replacement::target() const { return state_->target; }
bool Replacement::replaces() const { return state_->exists; }
const std::vector<std::string>& Replacement::notes() const { return state_->notes; }

bool Replacement::write(std::string_view bytes, std::string& error)
{
    State& s = *state_;
    if (!examine(s, error) || !create(s, error))
        return false;
    auto fill = [&] {
        if (s.exists && !keep_attributes(s, error))
            return false;
        // A file created anew has the permissions that the umask or the
        // folder's default ACL give.
        if (!write_all(s.fd, bytes) || fsync(s.fd) != 0)
            return s.fail(error, "cannot write the new file for " + s.target + ": " +
                                     last_error());
        return true;
    };
    if (!fill())
        return false;
    if (s.named || give_name(s))
        return true;
    // An unnamed file that the system does not let us name: written again
    // under a name.
    close(s.fd);
    s.fd = -1;
    return create_named(s, error) && fill();
}

bool Replacement::commit(std::string& error)
{
    State& s = *state_;
    if (close(s.fd) != 0) {
        s.fd = -1;
        return s.fail(error, "cannot write the new file for " + s.target + ": " + last_error());
    }
    s.fd = -1;
    if (s.options.backup && s.exists) {
        // The old file itself becomes FILE.bak: a second name, then the
        // name moved over an older backup.
        std::string backup = s.target + ".bak";
        std::string link_name;
        int r = -1;
        for (int attempt = 0; attempt < 100 && r != 0; ++attempt) {
            link_name = fresh_name(s);
            r = link(s.target.c_str(), link_name.c_str());
            if (r != 0 && errno != EEXIST)
                break;
        }
        if (r != 0)
            return s.fail(error, "cannot keep " + s.target + " as " + backup + ": " +
                                     last_error() + "; " + s.target + " is left as it was");
        if (std::rename(link_name.c_str(), backup.c_str()) != 0) {
            std::string why = last_error();
            unlink(link_name.c_str());
            return s.fail(error, "cannot keep " + s.target + " as " + backup + ": " + why +
                                     "; " + s.target + " is left as it was");
        }
        s.notes.push_back("the old file is kept as " + backup);
    }
    if (std::rename(s.name.c_str(), s.target.c_str()) != 0)
        return s.fail(error, "cannot rename " + s.name + " to " + s.target + ": " + last_error());
    s.named = false;
    sync_folder(s.folder);
    return true;
}

void* allocate_pages(std::size_t size)
{
    // A large page more than asked for, the parts before and after the
    // aligned run given back.
    std::size_t span = size + kLargePage;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto start = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t aligned = (start + kLargePage - 1) & ~std::uintptr_t(kLargePage - 1);
    if (aligned != start)
        munmap(mapped, aligned - start);
    if (std::size_t tail = start + span - (aligned + size); tail != 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void free_pages(void* pages, std::size_t size)
{
    if (pages != nullptr)
        munmap(pages, size);
}

bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

char** utf8_arguments(int&, char** argv) { return argv; }

bool arguments_are_bytes() { return true; }

std::FILE* open_read(const char* path) { return std::fopen(path, "rb"); }

std::string system_text_to_utf8(const std::string& text) { return text; }

}  // namespace zev::os
