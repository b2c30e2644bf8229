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

}  // namespace veltorix
