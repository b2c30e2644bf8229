// A platform that makes the library's load read an Input (a file, standard
// input or bytes in memory) and keeps every byte the load takes, so that
// what zev says of a line is said of the bytes the load read.
//
// The input is read only as far as the load reads it, and further only when
// asked (read_on): memory stays bounded by what a load takes. Every open,
// whatever the path resolved, reads the same bytes from their start; the
// digest check's second open reads again what the first one kept.
#ifndef VELTORIX_ZEV_INPUT_PLATFORM_H
#define VELTORIX_ZEV_INPUT_PLATFORM_H

#include <cstddef>
#include <string>

#include <string>
#include <utility>

#include "dictionary/platform.h"
#include "programs/file_platform.h"
#include "writing/files.h"

namespace zev {

class InputPlatform final : public veltorix::Platform {
public:
    explicit InputPlatform(Input& input) : input_(&input) {}
    // A platform on which no dictionary file opens: the load reads the
    // built-in text.
    InputPlatform() = default;
    // A platform whose dictionary file holds `bytes`, kept rather than copied.
    explicit InputPlatform(std::string bytes) : bytes_(std::move(bytes)), given_(true) {}

    // The bytes read from the input so far.
    const std::string& bytes() const { return bytes_; }
    // Hands them over, once the reading is done.
    std::string take_bytes() { return std::move(bytes_); }
    // Reads up to `most` more bytes from the input into bytes(); false at
    // its end or on a read error.
    bool read_on(std::size_t most);
    bool failed() const { return input_ != nullptr && input_->failed(); }

    bool common_appdata_folder(char* folder) override { return paths_.common_appdata_folder(folder); }
    unsigned os_major_version() override { return paths_.os_major_version(); }
    bool folder_exists(const char* pattern) override { return paths_.folder_exists(pattern); }
    const char* environment(const char* name) override { return paths_.environment(name); }
    bool is_absolute(const char* folder) override { return paths_.is_absolute(folder); }
    veltorix::PlatformFile* open_read(const char* path) override;
    std::size_t read_block(veltorix::PlatformFile* file, unsigned char* buffer, std::size_t size,
                           bool& error) override;
    bool close(veltorix::PlatformFile* file) override;

private:
    // Whether bytes() holds the byte at `position`, reading on if need be.
    bool has(std::size_t position, bool& error);

    static constexpr std::size_t kChunk = 65536;
    // Path resolution as for a named file: it always succeeds.
    veltorix::FilePlatform paths_{"-"};
    Input* input_ = nullptr;
    std::string bytes_;
    bool given_ = false;
};

}  // namespace zev

#endif
