/*
 * Sends every open to one source: bytes in memory, a stream from the caller's opener, or the
 * system platform. open_read, read_block and close must choose in the same order, bytes_ first and
 * then open_, because each source has its own kind of handle behind PlatformFile.
 */
#include "programs/file_platform.h"

#include <cstring>

#include "dictionary/stream_file.h"

namespace veltorix {

namespace {

// A handle on the given bytes: where it stands in them.
struct BytesFile {
    std::size_t position = 0;
};

BytesFile* bytes_file(PlatformFile* file) { return reinterpret_cast<BytesFile*>(file); }

}  // namespace

bool FilePlatform::common_appdata_folder(char* folder)
{
    // Any short folder does: the path formed from it is never opened.
    std::strcpy(folder, "zev");
    return true;
}

PlatformFile* FilePlatform::open_read(const char*)
{
    // Each open gets its own position, starting at 0; close deletes it.
    if (bytes_ != nullptr)
        return reinterpret_cast<PlatformFile*>(new BytesFile);
    if (open_ != nullptr)
        return reinterpret_cast<PlatformFile*>(open_(path_.c_str()));
    return system().open_read(path_.c_str());
}

std::size_t FilePlatform::read_block(PlatformFile* file, unsigned char* buffer,
                                     std::size_t size, bool& error)
{
    if (bytes_ == nullptr && open_ != nullptr)
        return read_stream_block(file, buffer, size, error);
    if (bytes_ == nullptr)
        return system().read_block(file, buffer, size, error);
    BytesFile* f = bytes_file(file);
    // Takes the lesser of what is left and what is asked: with 10 bytes, position 8 and size 4, n
    // is 2. At the end n is 0 with error false.
    std::size_t n = bytes_->size() - f->position < size ? bytes_->size() - f->position : size;
    std::memcpy(buffer, bytes_->data() + f->position, n);
    f->position += n;
    error = false;
    return n;
}

bool FilePlatform::close(PlatformFile* file)
{
    if (bytes_ == nullptr && open_ != nullptr)
        return close_stream(file);
    if (bytes_ == nullptr)
        return system().close(file);
    delete bytes_file(file);
    return true;
}

}  // namespace veltorix
