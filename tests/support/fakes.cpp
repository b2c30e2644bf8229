/*
 * Backs the dictionary tests with scripted fakes and generated text. Each fake bumps its call
 * counter before testing its fault setting, so settings name calls by 1-based position and 0
 * matches none. A file's contents go from the files map into a handle at open, are served from
 * there by position, and go away at close. The text helpers build on line() and sealed(), so tests
 * can compose dictionaries byte by byte, install them and query them through ask().
 */
#include "support/fakes.h"

#include <cstdlib>
#include <cstring>

#include "dictionary/checksum_line.h"
#include "dictionary/names.h"
#include "dictionary/sha1.h"
#include "dictionary/xxh3.h"

namespace veltorix::test {

void* CountingAllocator::allocate(std::size_t size) noexcept
{
    ++allocations;
    sizes.push_back(size);
    // With fail_at 3, only the third call fails; with fail_after also set, the fourth and later
    // ones fail too. A failed call is already in allocations and sizes, but adds nothing to bytes
    // or live_.
    if (fail_at != 0 && (allocations == fail_at || (fail_after && allocations > fail_at)))
        return nullptr;
    void* block = std::malloc(size);
    if (block != nullptr) {
        bytes += size;
        live_.insert(block);
    }
    return block;
}

void CountingAllocator::release(void* block) noexcept
{
    if (block == nullptr)
        return;
    ++releases;
    live_.erase(block);
    std::free(block);
}

bool FakePlatform::common_appdata_folder(char* folder)
{
    if (!shell_answers)
        return false;
    if (shell_unterminated) {
        for (std::size_t i = 0; i < kShellFolderSize; ++i)
            folder[i] = i < shell_folder.size() ? shell_folder[i] : 'x';
        return true;
    }
    // A folder that doesn't fit is cut to kShellFolderSize - 1 bytes, which leaves room for the
    // NUL.
    std::size_t n = shell_folder.size() < kShellFolderSize ? shell_folder.size()
                                                           : kShellFolderSize - 1;
    std::memcpy(folder, shell_folder.data(), n);
    folder[n] = '\0';
    return true;
}

bool FakePlatform::folder_exists(const char* pattern)
{
    std::string p = pattern;
    searched_patterns.push_back(p);
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, "\\*") == 0)
        p.resize(p.size() - 2);
    return folders.count(p) != 0;
}

const char* FakePlatform::environment(const char* name)
{
    auto it = env.find(name);
    // The pointer refers to the string inside env, so it holds only until that entry is changed or
    // removed.
    return it == env.end() ? nullptr : it->second.c_str();
}

bool FakePlatform::is_absolute(const char* folder)
{
    return posix_paths ? is_absolute_posix_path(folder) : is_absolute_windows_path(folder);
}

PlatformFile* FakePlatform::open_read(const char* path)
{
    ++opens;
    opened_paths.emplace_back(path);
    // Failed opens use up a number as well, so handle numbers can have gaps.
    if (fail_open == opens)
        return nullptr;
    auto it = files.find(path);
    if (it == files.end())
        return nullptr;
    auto handle = std::make_unique<Handle>();
    handle->data = replace_at_open == opens ? replacement : it->second;
    handle->number = opens;
    // The handle's own address serves as the opaque key; moving the unique_ptr into the map
    // doesn't change it.
    auto* key = reinterpret_cast<PlatformFile*>(handle.get());
    handles_[key] = std::move(handle);
    return key;
}

std::size_t FakePlatform::read_block(PlatformFile* file, unsigned char* buffer,
                                     std::size_t size, bool& error)
{
    ++block_reads;
    Handle& h = *handles_.at(file);
    if (handle_block_reads.size() < h.number)
        handle_block_reads.resize(h.number);
    ++handle_block_reads[h.number - 1];
    // Clips the read at the end of the data: at position 8 of 10 bytes, a read of 4 ends at 10 and
    // returns 2.
    std::size_t end = h.position + size < h.data.size() ? h.position + size : h.data.size();
    // The bytes before the bad offset are still delivered: in that same read, an error offset of 9
    // returns 1 byte and sets error. Otherwise error is left untouched, so the caller must clear
    // it first.
    if (read_error_handle == h.number && read_error_offset >= h.position &&
        read_error_offset < h.position + size) {
        end = read_error_offset < end ? read_error_offset : end;
        error = true;
    }
    std::size_t n = end - h.position;
    std::memcpy(buffer, h.data.data() + h.position, n);
    h.position = end;
    return n;
}

bool FakePlatform::close(PlatformFile* file)
{
    ++closes;
    // The handle is dropped even when the close reports failure, so open_handles() goes down
    // either way.
    handles_.erase(file);
    return fail_close != closes;
}

std::string FakePlatform::suite_path() const
{
    return shell_folder + "\\korvelle\\hlx\\coffre\\DICO-FR.ZEV";
}

void FakePlatform::install(const std::string& contents)
{
    // Both paths derive from shell_folder, so set it before calling install.
    folders.insert(shell_folder + "\\korvelle\\hlx\\coffre");
    files[suite_path()] = contents;
}

std::string line(const std::string& table, const std::string& code, const std::string& label,
                 const std::string& qualifier1, const std::string& qualifier2)
{
    // The label is the third argument but the last column; its length is counted in bytes.
    return table + "\t" + code + "\t" + qualifier1 + "\t" + qualifier2 + "\t" +
           std::to_string(label.size()) + "\t" + label + "\r\n";
}

std::string sha1_hex(const std::string& bytes)
{
    char hex[Sha1::kHexSize];
    // The qualifier is needed because this function hides the library's function of the same name.
    // The digest is taken by size, without relying on a NUL.
    veltorix::sha1_hex(bytes.data(), bytes.size(), hex);
    return std::string(hex, sizeof hex);
}

std::uint64_t xxh3_of(const std::string& bytes)
{
    Xxh3 hash;
    hash.start();
    hash.update(bytes.data(), bytes.size());
    return hash.finish();
}

std::string sealed(const std::string& lines)
{
    char checksum[kChecksumLineSize];
    return lines + std::string(checksum, write_checksum_line(lines.data(), lines.size(),
                                                             "\r\n", checksum));
}

std::string small_dictionary(const std::string& table, const std::string& table_lines,
                             const std::string& version)
{
    std::string text;
    for (const char* name : {"NOM_TABLE", "NOM_CHAMP"}) {
        text += line(name, "NOM_TABLE", "Noms des tables");
        text += line(name, "NOM_CHAMP", "Noms des champs");
        text += line(name, table, "Table " + table);
        text += line(name, "G999", "Informations fichier");
    }
    text += table_lines;
    text += line("G999", "Version", version);
    return sealed(text);
}

std::string without_last_line(const std::string& text)
{
    if (text.size() < 2)
        return std::string();
    // Starts before the final newline, so it finds the one ending the previous line; a single line
    // gives an empty string.
    std::size_t end = text.rfind('\n', text.size() - 2);
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string filler_lines(const std::string& table, std::size_t bytes)
{
    const std::size_t shortest = table.size() + 20;   // a label of 10 letters
    const std::size_t longest = table.size() + 109;   // a label of 99 letters
    std::string text;
    std::size_t n = 0;
    auto add = [&](std::size_t length) {
        // Besides the table name and label, a line takes 10 bytes: five tabs, the code, a
        // two-digit length and CR LF.
        std::string label(length - table.size() - 10, 'a');
        for (std::size_t i = 0; i < label.size(); ++i)
            label[i] = static_cast<char>('a' + (n + i) % 26);
        ++n;
        text += line(table, "F", label);
    };
    while (bytes > longest) {
        // Holds back enough for one shortest line, so the remainder can always be written. For a
        // 4-letter table and 120 bytes, the limits are 24 and 113: a line of 96 leaves exactly 24.
        std::size_t length = bytes - shortest < longest ? bytes - shortest : longest;
        add(length);
        bytes -= length;
    }
    if (bytes != 0)
        add(bytes);
    return text;
}

Answer ask(Library& library, const std::string& table, const std::string& code,
           const std::string& qualifier1, const std::string& qualifier2)
{
    // Copies give the call writable buffers without touching the caller's strings.
    std::string t = table, c = code, q1 = qualifier1, q2 = qualifier2;
    std::uint16_t status = 0xFFFF;
    std::uint16_t length = 0xFFFF;
    char label[600] = "unchanged";
    Result r = library.lecture_libelle(&status, t.data(), c.data(), q1.data(), q2.data(),
                                       &length, label);
    // A length still at 0xFFFF means none was written, and the label is returned empty.
    return {r, status, std::string(label, length == 0xFFFF ? 0 : length)};
}

std::string builtin_bytes()
{
    return std::string(reinterpret_cast<const char*>(kBuiltinText.data), kBuiltinText.size);
}

}  // namespace veltorix::test
