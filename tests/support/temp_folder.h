// A folder of the test's own under the system's temporary folder, removed
// with what it holds at the end. (mkdtemp: POSIX, or posix_compat.h.)
#ifndef VELTORIX_TESTS_SUPPORT_TEMP_FOLDER_H
#define VELTORIX_TESTS_SUPPORT_TEMP_FOLDER_H

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace veltorix::test {

class TempFolder {
public:
    TempFolder()
    {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "veltorix-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr)
            root_ = name.data();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Empty when the folder could not be made.
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

}  // namespace veltorix::test

#endif
