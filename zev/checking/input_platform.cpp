/*
 * Serves the load's reads from one growing buffer. open_read hands out a cursor at zero,
 * read_block extends the buffer until the block is covered and copies from it, and close frees the
 * cursor. Cursors share the buffer, so a later open replays kept bytes first.
 */
#include "checking/input_platform.h"

#include <cstring>

namespace zev {

namespace {

// A handle: where it stands in the bytes.
struct Handle {
    std::size_t position = 0;
};

Handle* handle(veltorix::PlatformFile* file) { return reinterpret_cast<Handle*>(file); }

}  // namespace

bool InputPlatform::read_on(std::size_t most)
{
    return input_ != nullptr && input_->read(bytes_, most) != 0;
}

bool InputPlatform::has(std::size_t position, bool& error)
{
    while (position >= bytes_.size()) {
        if (!read_on(kChunk)) {
            error = failed();
            return false;
        }
    }
    return true;
}

veltorix::PlatformFile* InputPlatform::open_read(const char*)
{
    if (input_ == nullptr && !given_)
        return nullptr;
    return reinterpret_cast<veltorix::PlatformFile*>(new Handle);
}

std::size_t InputPlatform::read_block(veltorix::PlatformFile* file, unsigned char* buffer,
                                      std::size_t size, bool& error)
{
    Handle* h = handle(file);
    // Size 0 is ruled out before has() is asked, since at position 0 the last byte's offset would
    // wrap round.
    error = false;
    // A short block means the end of the file: fill it while there is input.
    if (size == 0 || (!has(h->position + size - 1, error) && (error || h->position >= bytes_.size())))
        return 0;
    // At the end of a 10-byte input, position 8 and size 4 give 2; the next call starts at 10 and
    // returns 0.
    std::size_t n = bytes_.size() - h->position < size ? bytes_.size() - h->position : size;
    std::memcpy(buffer, bytes_.data() + h->position, n);
    h->position += n;
    return n;
}

bool InputPlatform::close(veltorix::PlatformFile* file)
{
    delete handle(file);
    return true;
}

}  // namespace zev
