// A platform on which no dictionary file can be opened, so that the
// library's load reads its built-in text.
#ifndef VELTORIX_SERVER_BUILTIN_PLATFORM_H
#define VELTORIX_SERVER_BUILTIN_PLATFORM_H

#include "dictionary/platform.h"

namespace veltorix_fhir {

// Only the file calls are answered here. The rest go to the system platform, so folders,
// environment and waiting behave as they do in an ordinary load, up to the point where a file
// would be opened.
class BuiltinPlatform final : public veltorix::Platform {
public:
    bool common_appdata_folder(char* folder) override { return system().common_appdata_folder(folder); }
    unsigned os_major_version() override { return system().os_major_version(); }
    bool folder_exists(const char* pattern) override { return system().folder_exists(pattern); }
    const char* environment(const char* name) override { return system().environment(name); }
    bool is_absolute(const char* folder) override { return system().is_absolute(folder); }
    // Null for whatever path was resolved, which is how a failed open is reported.
    veltorix::PlatformFile* open_read(const char*) override { return nullptr; }
    std::size_t read_block(veltorix::PlatformFile*, unsigned char*, std::size_t,
                           bool& error) override
    {
        // open_read gives out no handle, so a read has nothing to work on; it reports an error,
        // which 0 bytes alone would not tell from the end of a file.
        error = true;
        return 0;
    }
    bool close(veltorix::PlatformFile*) override { return true; }
    void wait_while(const std::atomic<std::uint16_t>& state, std::uint16_t value) override
    {
        system().wait_while(state, value);
    }
    void wake_all(std::atomic<std::uint16_t>& state) override { system().wake_all(state); }

private:
    static Platform& system() { return veltorix::system_platform(); }
};

}  // namespace veltorix_fhir

#endif
