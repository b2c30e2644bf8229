#include "dictionary/file_source.h"

#include "dictionary/path_resolution.h"

namespace veltorix {

PlatformFile* open_dictionary_file(Platform& platform)
{
    char path[kPathSize];
    if (resolve_dictionary_path(platform, path) != PathProblem::kNone)
        return nullptr;
    return platform.open_read(path);
}

bool FileSource::fill()
{
    taken_ = filled_ = 0;
    if (end_ != kOk)
        return false;
    bool error = false;
    std::size_t got = platform_.read_block(file_, block_, sizeof block_, error);
    read_.update(block_, got);
    filled_ = got;
    // A short block ends the file, or comes before a read error; either way
    // nothing is read after it.
    if (error)
        end_ = kFileReadError;
    else if (got < sizeof block_)
        end_ = kEndOfText;
    return got != 0;
}

}  // namespace veltorix
