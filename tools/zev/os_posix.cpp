// The operating system on POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os.h"

namespace zev::os {

namespace {

std::string last_error() { return std::strerror(errno); }

}  // namespace

void prepare_streams() {}

bool commit_and_close(std::FILE* file)
{
    bool ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands first in the condition so that the file is closed even when the flush or the
    // sync failed; a failed close gives false as well.
    return std::fclose(file) == 0 && ok;
}

bool replace_file(const std::string& from, const std::string& to, std::string& error)
{
    struct stat st;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: mode 0100644
    // gives 0644. When stat fails, as for a `to` that does not exist yet, `from` keeps the mode it
    // has.
    if (stat(to.c_str(), &st) == 0)
        chmod(from.c_str(), st.st_mode & 07777);
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        error = last_error();
        return false;
    }
    return true;
}

std::string opened_path(const std::string& formed)
{
    std::string path = formed;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

std::string system_text_to_utf8(const std::string& text) { return text; }

}  // namespace zev::os
