// Whole files in and out, the way the tool reads and writes them.
#ifndef VELTORIX_TOOLS_ZEV_FILES_H
#define VELTORIX_TOOLS_ZEV_FILES_H

#include <string>
#include <string_view>

namespace zev {

// Reads the whole of `path` into `bytes` ("-" being standard input when
// `standard_input` is set); false with `error` set when it cannot be opened
// or read.
bool read_file(const std::string& path, std::string& bytes, std::string& error,
               bool standard_input = false);

// A file written beside its target and put in its place only when complete:
// an interrupted run leaves the target as it was.
class NewFile {
public:
    explicit NewFile(std::string target);
    ~NewFile();   // removes the new file unless it was committed
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Writes `bytes` to the new file and flushes them to the disk.
    bool write(std::string_view bytes, std::string& error);
    // The new file's name, once written.
    const std::string& name() const { return name_; }
    // Renames the new file over the target.
    bool commit(std::string& error);

private:
    std::string target_;
    std::string name_;
    bool written_ = false;
};

// Writes `bytes` to standard output; false when that fails.
bool write_stdout(std::string_view bytes);

}  // namespace zev

#endif
