// What the fuzzers share: a platform whose dictionary file is a buffer of the
// fuzzer's, and a check that stops the run on a broken promise.
#ifndef VELTORIX_FUZZ_FUZZ_PLATFORM_H
#define VELTORIX_FUZZ_FUZZ_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dictionary/absolute_path.h"
#include "dictionary/platform.h"

namespace veltorix::fuzz {

// A failed check is a crash to libFuzzer: it keeps the input that caused it.
#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                         #condition);                                                \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

// Every open, whatever the path, reads the buffer being served from its
// start; with no buffer, every open fails. Handles are heap objects, so that
// one left open shows as a leak too.
class BufferPlatform final : public Platform {
public:
    void serve(const unsigned char* data, std::size_t size)
    {
        data_ = data;
        size_ = size;
        serving_ = true;
    }
    void serve_nothing() { serving_ = false; }
    std::size_t open_handles() const { return open_; }

    bool common_appdata_folder(char* folder) override
    {
        std::strcpy(folder, "C:\\fuzz");
        return true;
    }
    unsigned os_major_version() override { return 6; }
    bool folder_exists(const char*) override { return true; }
    const char* environment(const char*) override { return "C:\\WINDOWS"; }
    bool is_absolute(const char* folder) override { return is_absolute_windows_path(folder); }

    PlatformFile* open_read(const char*) override
    {
        if (!serving_)
            return nullptr;
        ++open_;
        return reinterpret_cast<PlatformFile*>(new Handle{data_, size_, 0});
    }
    std::size_t read_block(PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override
    {
        Handle& h = *reinterpret_cast<Handle*>(file);
        std::size_t n = h.size - h.position < size ? h.size - h.position : size;
        if (n != 0)
            std::memcpy(buffer, h.data + h.position, n);
        h.position += n;
        error = false;
        return n;
    }
    bool close(PlatformFile* file) override
    {
        FUZZ_CHECK(open_ > 0);
        delete reinterpret_cast<Handle*>(file);
        --open_;
        return true;
    }

private:
    struct Handle {
        const unsigned char* data;
        std::size_t size;
        std::size_t position;
    };
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    bool serving_ = false;
    std::size_t open_ = 0;
};

}  // namespace veltorix::fuzz

#endif
