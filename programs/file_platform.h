// A platform that makes a load read a given dictionary file, or given bytes.
//
// Everything is the system platform's, except that the shell always answers
// and the suite folder always exists, so that path resolution succeeds, and
// that every open, whatever path was resolved, opens the given file (or the
// given bytes, standing for standard input). The file then goes through the
// real load: reader, store, digest check and fallback to the built-in text.
#ifndef VELTORIX_PROGRAMS_FILE_PLATFORM_H
#define VELTORIX_PROGRAMS_FILE_PLATFORM_H

#include <cstdio>
#include <string>

#include "dictionary/platform.h"

namespace veltorix {

class FilePlatform final : public Platform {
public:
    // Opens a named file for binary reading; null when it cannot.
    using OpenFile = std::FILE* (*)(const char* path);

    // `bytes` are what is opened when `path` is "-". `open` opens `path`, for
    // a program that names files otherwise than the system platform does
    // (UTF-8 on Windows); without it, the system platform opens it.
    explicit FilePlatform(std::string path, const std::string* bytes = nullptr,
                          OpenFile open = nullptr)
        : path_(std::move(path)), bytes_(path_ == "-" ? bytes : nullptr), open_(open)
    {
    }

    bool common_appdata_folder(char* folder) override;
    unsigned os_major_version() override { return system().os_major_version(); }
    bool folder_exists(const char*) override { return true; }
    const char* environment(const char* name) override { return system().environment(name); }
    // The folders resolved are never opened, so any of them will do.
    bool is_absolute(const char*) override { return true; }
    PlatformFile* open_read(const char* path) override;
    std::size_t read_block(PlatformFile* file, unsigned char* buffer,
                           std::size_t size, bool& error) override;
    bool close(PlatformFile* file) override;
    void wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value) override
    {
        system().wait_while(state, value);
    }
    void wake_all(std::atomic<std::uint16_t>& state) override { system().wake_all(state); }

    const std::string& path() const { return path_; }

private:
    static Platform& system() { return system_platform(); }

    std::string path_;
    const std::string* bytes_;
    OpenFile open_;
};

}  // namespace veltorix

#endif
