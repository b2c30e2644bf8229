#include "file_platform.h"

#include <cstring>

namespace zev {

bool FilePlatform::common_appdata_folder(char* folder)
{
    // Any short folder does: the path formed from it is never opened.
    std::strcpy(folder, "zev");
    return true;
}

veltorix::PlatformFile* FilePlatform::open_read(const char*)
{
    return system().open_read(path_.c_str());
}

}  // namespace zev
