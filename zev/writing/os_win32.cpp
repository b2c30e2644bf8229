// The operating system on Windows. Only calls that Windows XP offers.
#include "dictionary/windows_xp.h"
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "programs/charset.h"
#include "writing/os.h"
#include "writing/temporary.h"

namespace zev::os {

namespace {

// The output code page the console had before prepare_streams() changed it. It is a global because
// an atexit handler takes no argument; 0 means that there was no console to ask.
UINT console_output_page = 0;

void restore_console() { SetConsoleOutputCP(console_output_page); }

// The tool's texts are UTF-8; the system's wide functions take UTF-16.
std::wstring wide(std::string_view utf8)
{
    if (utf8.empty())
        return std::wstring();
    int size = static_cast<int>(utf8.size());
    // With no buffer the call only counts the UTF-16 units needed. As the length is given
    // explicitly, neither this count nor the text written below includes a terminating zero. The
    // empty case is handled above because the function treats a length of 0 as an error.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring text(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), n);
    return text;
}

// The reverse of wide(), with the same two steps of counting, then converting. An empty result
// stands for empty input or a failed conversion.
std::string utf8(std::wstring_view text)
{
    if (text.empty())
        return std::string();
    int size = static_cast<int>(text.size());
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

std::string last_error()
{
    // Read before anything else here, since a later system call may overwrite the thread's error
    // code.
    DWORD code = GetLastError();
    wchar_t text[512];
    // Some system messages hold placeholders such as %1. No arguments are passed for them, so they
    // must be left unexpanded.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text / sizeof text[0], nullptr);
    // System messages end in a line break, which would split the sentences that callers build
    // around them: "Access is denied.\r\n" becomes "Access is denied.".
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return utf8(std::wstring_view(text, n));
}

// Declared ahead because this function and latin1_characters() call each other.
std::vector<wchar_t> utf8_characters(std::string_view bytes);

// The characters of dictionary bytes, through their UTF-8 form (which is
// always UTF-8: the byte 0x92 becomes the quotation mark U+2019).
std::vector<wchar_t> latin1_characters(std::string_view bytes)
{
    return utf8_characters(veltorix::to_utf8(bytes));
}

std::vector<wchar_t> utf8_characters(std::string_view bytes)
{
    std::wstring text = wide(bytes);
    if (text.empty() && !bytes.empty())
        return latin1_characters(bytes);
    return std::vector<wchar_t>(text.begin(), text.end());
}

}  // namespace

void prepare_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // Messages on standard error are UTF-8: a console shows them as such.
    console_output_page = GetConsoleOutputCP();
    // The handler is registered only when the page was really changed, so a console already in
    // UTF-8, or no console at all, is left alone at exit.
    if (console_output_page != 0 && console_output_page != CP_UTF8 &&
        SetConsoleOutputCP(CP_UTF8))
        std::atexit(restore_console);
}

bool write_stdout(std::string_view bytes, bool latin1)
{
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    // GetConsoleMode succeeds only for a console, which makes it the test for output redirected to
    // a pipe or a file; there the bytes go out unconverted and `latin1` has no effect.
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    // WriteConsoleW bypasses the C library's buffer, so what stdout still holds must go out first
    // or it would appear after this text.
    std::fflush(stdout);
    std::vector<wchar_t> wide = latin1 ? latin1_characters(bytes) : utf8_characters(bytes);
    for (std::size_t at = 0; at < wide.size();) {
        // Long text goes out in pieces: 20000 units take calls of 8192, 8192 and 3616 if each is
        // written whole. `at` advances by what was really written, and a call that writes nothing
        // counts as a failure, since the loop would otherwise never end.
        DWORD chunk = static_cast<DWORD>(wide.size() - at < 8192 ? wide.size() - at : 8192);
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return false;
        at += written;
    }
    return true;
}

struct Replacement::State : Replacement::Common {
    // `given` is the file replaced.
    std::string folder, base;      // its folder (with its separator) and name
    // INVALID_HANDLE_VALUE whenever no file is open; write() and the destructor both rely on that
    // to close the handle exactly once.
    HANDLE handle = INVALID_HANDLE_VALUE;   // the new file, while written
};

namespace {

// The start of every temporary name for `base` in `folder`, cut so that a
// whole temporary name fits both a name's limit and a path's.
std::string folder_prefix(const std::string& folder, const std::string& base)
{
    std::size_t room = 255;
    // With MAX_PATH at 260, a folder of 8 bytes leaves 251 for the name, while one of 3 bytes
    // leaves 256 and the limit stays 255. The first test keeps the unsigned subtraction from
    // wrapping for very long folders. Sizes are in UTF-8 bytes, which are never fewer than the
    // UTF-16 units that the system counts.
    if (folder.size() < MAX_PATH - 1 && MAX_PATH - 1 - folder.size() < room)
        room = MAX_PATH - 1 - folder.size();
    return zev::temporary_prefix(base, room);
}

// Whether the process `pid` has ended (or never was).
bool process_ended(unsigned long pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    // An invalid parameter is how the system reports that no process has this number. Any other
    // error, such as access denied, may mean a live process, so its files are kept.
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    // A process handle becomes signalled when the process ends; the timeout of 0 asks without
    // waiting.
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// Removes the temporary files that a run of zev, now ended, left in
// `folder` for `prefix`: ".BASE.zev-PID-XXXXXXXX".
void remove_debris(const std::string& folder, const std::string& prefix)
{
    WIN32_FIND_DATAW found;
    // The wildcard only narrows the search. temporary_pid() decides whether a name is really a
    // temporary one and extracts the process number from it.
    HANDLE search = FindFirstFileW(wide(folder + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = utf8(found.cFileName);
        unsigned long pid = 0;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !temporary_pid(name, prefix, pid))
            continue;
        // Files of this very process are spared, as another Replacement may still be using them.
        // The search returns bare names, hence the folder put back in front.
        if (pid != GetCurrentProcessId() && process_ended(pid))
            DeleteFileW(wide(folder + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Uses the same prefix as remove_debris() and carries this process's number, so that a later run
// can recognise the file and check whether its writer has ended.
std::string fresh_name(const Replacement::State& s)
{
    return s.folder + zev::temporary_name(folder_prefix(s.folder, s.base),
                                     static_cast<unsigned long>(GetCurrentProcessId()));
}

// The file's identity and number of names; false when it cannot be opened.
bool file_information(const std::string& path, BY_HANDLE_FILE_INFORMATION& info, DWORD& type)
{
    // Asking for no access rights is enough to query a file, and sharing everything avoids
    // conflicts with programs that have it open. FILE_FLAG_BACKUP_SEMANTICS is what allows a
    // folder to be opened.
    HANDLE file = CreateFileW(wide(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    type = GetFileType(file);
    bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    // A device may have no file information, yet its type alone tells the callers what they need.
    // `info` may then be unfilled, so callers zero it first and must check `type` before relying
    // on it.
    return ok || type != FILE_TYPE_DISK;
}

// `path` made absolute, for the system's wide functions.
std::wstring full_path(const std::string& path)
{
    std::wstring given = wide(path);
    wchar_t full[MAX_PATH];
    DWORD n = GetFullPathNameW(given.c_str(), MAX_PATH, full, nullptr);
    // When the buffer is too small the result is the size needed, not a length, so a value of
    // MAX_PATH or more falls back to the path as given.
    return n == 0 || n >= MAX_PATH ? given : std::wstring(full, n);
}

bool examine(Replacement::State& s, std::string& error)
{
    // The folder keeps its separator, so names can simply be appended: "C:\a\b.txt" gives "C:\a\"
    // and "b.txt", "C:b.txt" gives "C:" and "b.txt", and a bare name gives an empty folder.
    std::size_t slash = s.given.find_last_of("\\/:");
    s.folder = slash == std::string::npos ? "" : s.given.substr(0, slash + 1);
    s.base = s.given.substr(slash == std::string::npos ? 0 : slash + 1);
    remove_debris(s.folder, folder_prefix(s.folder, s.base));
    if (GetFileAttributesW(wide(s.given).c_str()) == INVALID_FILE_ATTRIBUTES) {
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
            return true;   // created anew (a missing folder fails at the creation)
        return s.fail(error, "cannot read what " + s.given + " is: " + last_error());
    }
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD type = FILE_TYPE_UNKNOWN;
    if (!file_information(s.given, info, type))
        return s.fail(error, "cannot read what " + s.given + " is: " + last_error());
    s.exists = true;
    if (type != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return s.fail(error, s.given + " is not a regular file");
    // An ordinary file has one link. More means that other names would go on showing the old
    // content, which is refused unless the options allow it, and then recorded as a note.
    if (info.nNumberOfLinks > 1) {
        std::string others = other_names_text(s.given, info.nNumberOfLinks);
        if (!s.options.other_names)
            return s.fail(error, others + "; nothing written (--force writes it anyway)", true);
        s.notes.push_back(others);
    }
    return true;
}

}  // namespace

Replacement::Replacement(const std::string& target, ReplaceOptions options)
    : state_(std::make_unique<State>())
{
    state_->given = target;
    state_->options = options;
}

Replacement::~Replacement()
{
    // The handle was opened without sharing, so it must be closed before the file can be deleted.
    if (state_->handle != INVALID_HANDLE_VALUE)
        CloseHandle(state_->handle);
    if (state_->named)
        DeleteFileW(wide(state_->name).c_str());
}

bool Replacement::refused() const { return state_->refused; }
const std::string& Replacement::name() const { return state_->name; }
const std::string& Replacement::target() const { return state_->given; }
bool Replacement::replaces() const { return state_->exists; }
const std::vector<std::string>& Replacement::notes() const { return state_->notes; }

bool Replacement::write(std::string_view bytes, std::string& error)
{
    State& s = *state_;
    if (!examine(s, error))
        return false;
    // Only a name already taken leads to another attempt with a fresh name; any other error would
    // recur and ends the loop at once.
    for (int attempt = 0; attempt < 100 && s.handle == INVALID_HANDLE_VALUE; ++attempt) {
        s.name = fresh_name(s);
        // CREATE_NEW: never an existing file.
        s.handle = CreateFileW(wide(s.name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (s.handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (s.handle == INVALID_HANDLE_VALUE)
        return s.fail(error, "cannot create a new file beside " + s.given + ": " + last_error());
    // Set as soon as the file exists, so that the destructor removes it if a later step fails.
    s.named = true;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit count while the view may be larger, so at most 1 MiB goes per
        // call: 2.5 MiB takes 1, 1 and 0.5 MiB when each call writes its whole chunk.
        DWORD chunk = bytes.size() < (1u << 20) ? static_cast<DWORD>(bytes.size()) : (1u << 20);
        DWORD written = 0;
        if (!WriteFile(s.handle, bytes.data(), chunk, &written, nullptr) || written == 0)
            return s.fail(error, "cannot write " + s.name + ": " + last_error());
        bytes.remove_prefix(written);
    }
    // Flushed here so that the content reaches the disk before commit() gives it the target's
    // name. The handle is closed even when the flush fails, and must be closed before the file is
    // renamed.
    bool flushed = FlushFileBuffers(s.handle) != 0;
    bool closed = CloseHandle(s.handle) != 0;
    s.handle = INVALID_HANDLE_VALUE;
    if (!flushed || !closed)
        return s.fail(error, "cannot write " + s.name + ": " + last_error());
    return true;
}

// Needs a write() that succeeded, as it uses the temporary name and the `exists` found there. On
// failure `named` stays set and the destructor removes the new file.
bool Replacement::commit(std::string& error)
{
    State& s = *state_;
    if (s.exists) {
        // ReplaceFile gives the new file the old one's attributes, security
        // (owner, ACLs) and named streams; failing that, nothing changes.
        std::string backup = s.given + ".bak";
        if (s.options.backup)
            DeleteFileW(wide(backup).c_str());   // ReplaceFile does not write over a backup
        std::wstring backup_path = full_path(backup);
        if (!ReplaceFileW(full_path(s.given).c_str(), full_path(s.name).c_str(),
                          s.options.backup ? backup_path.c_str() : nullptr, 0, nullptr,
                          nullptr))
            return s.fail(error, "cannot put the new file in the place of " + s.given +
                                     " with what it carries: " + last_error() + "; " + s.given +
                                     " is left as it was");
        if (s.options.backup)
            s.notes.push_back("the old file is kept as " + backup);
    } else if (!MoveFileExW(wide(s.name).c_str(), wide(s.given).c_str(),
                            MOVEFILE_WRITE_THROUGH)) {
        return s.fail(error, "cannot rename " + s.name + " to " + s.given + ": " + last_error());
    }
    // The temporary name is gone now, so the destructor has nothing left to delete.
    s.named = false;
    return true;
}

void* allocate_pages(std::size_t size)
{
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// MEM_RELEASE frees the whole region and requires a size of 0, so the caller's size is ignored and
// `pages` must be the exact pointer that allocate_pages() returned.
void free_pages(void* pages, std::size_t)
{
    if (pages != nullptr)
        VirtualFree(pages, 0, MEM_RELEASE);
}

bool is_regular_file(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD type = 0;
    // The type is tested first: for a device the attributes may still be zero, which would look
    // like a plain file.
    return file_information(path, info, type) && type == FILE_TYPE_DISK &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool same_file(const std::string& a, const std::string& b)
{
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    DWORD ta = 0, tb = 0;
    // A file is identified by its volume's serial number and its 64-bit index there, in two
    // halves. Both must be disk files, since two devices could leave zeroed information that
    // compares equal.
    return file_information(a, ia, ta) && file_information(b, ib, tb) && ta == FILE_TYPE_DISK &&
           tb == FILE_TYPE_DISK && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

char** utf8_arguments(int& argc, char** argv)
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        return argv;
    // Static because the returned pointers lead into these vectors; a second call would invalidate
    // those of the first.
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    texts.clear();
    for (int i = 0; i < count; ++i)
        texts.push_back(utf8(words[i]));
    // The words come as one block, freed with a single call once they have been copied.
    LocalFree(words);
    pointers.clear();
    // Pointers are taken only after all the strings are in place, because a growing vector moves
    // its strings and can leave earlier pointers dangling.
    for (std::string& text : texts)
        pointers.push_back(text.data());
    // Ends the array with a null pointer, as main's argv does; `argc` does not count it.
    pointers.push_back(nullptr);
    argc = count;
    return pointers.data();
}

bool arguments_are_bytes() { return false; }

// The narrow fopen would take the path in the ANSI code page, so it is converted and opened
// through the wide function.
std::FILE* open_read(const char* path) { return _wfsopen(wide(path).c_str(), L"rb", _SH_DENYNO); }

std::string system_text_to_utf8(const std::string& text)
{
    if (text.empty())
        return text;
    int size = static_cast<int>(text.size());
    // The conversion goes through UTF-16: in code page 1252, the byte 0xE9 becomes U+00E9 and then
    // the bytes 0xC3 0xA9. If either step yields nothing, the text is returned unchanged rather
    // than lost.
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (n <= 0)
        return text;
    std::wstring characters(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, characters.data(), n);
    std::string bytes = utf8(characters);
    return bytes.empty() ? text : bytes;
}

}  // namespace zev::os
