// What the benchmarks share: instances made fresh for each load, a platform
// without a dictionary file, a counting heap, generated dictionary texts and
// the scratch folder that holds a dictionary file for the file loads.
#ifndef VELTORIX_BENCH_SUPPORT_H
#define VELTORIX_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "api/library.h"
#include "dictionary/absolute_path.h"
#include "dictionary/allocator.h"
#include "dictionary/platform.h"
#include "dictionary/record_reader.h"
#include "dictionary/text.h"

namespace veltorix::bench {

// A platform on which no dictionary file is found and nothing reaches the
// operating system: the loads it serves read the built-in text.
class NoFilePlatform final : public Platform {
public:
    bool common_appdata_folder(char* folder) override;
    unsigned os_major_version() override { return 6; }
    bool folder_exists(const char*) override { return false; }
    const char* environment(const char*) override { return nullptr; }
    bool is_absolute(const char* folder) override { return is_absolute_windows_path(folder); }
    PlatformFile* open_read(const char*) override { return nullptr; }
    std::size_t read_block(PlatformFile*, unsigned char*, std::size_t, bool& error) override
    {
        error = true;
        return 0;
    }
    bool close(PlatformFile*) override { return true; }
};

// Has the C runtime's heap do now the work it put off in the frees just
// made. glibc merges freed small chunks only at the next large request,
// which would be the next load's first text block: the release of the
// previous instance's 734 records would be paid inside the timed load. One
// large request of our own, untimed, settles the heap as a process's first
// load finds it.
void settle_heap();

// A Library constructed anew in the same storage for every load, so that
// each timed query is a fresh instance's first one. The store is large, so
// the storage is on the heap rather than on the stack.
class FreshLibrary {
public:
    FreshLibrary(Platform* platform, Allocator* allocator, const Text* builtin)
        : platform_(platform), allocator_(allocator), builtin_(builtin)
    {
        storage_ = static_cast<unsigned char*>(
            ::operator new(sizeof(Library), std::align_val_t{alignof(Library)}));
        renew();
    }
    ~FreshLibrary()
    {
        drop();
        ::operator delete(storage_, std::align_val_t{alignof(Library)});
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    Library& get() { return *library_; }

    // Frees the previous instance's store and makes a new, unloaded instance.
    void renew()
    {
        drop();
        settle_heap();
        library_ = new (storage_) Library(platform_, allocator_, builtin_);
    }

private:
    void drop()
    {
        if (library_ != nullptr) {
            library_->unload();
            library_->~Library();
            library_ = nullptr;
        }
    }

    Platform* platform_;
    Allocator* allocator_;
    const Text* builtin_;
    unsigned char* storage_ = nullptr;
    Library* library_ = nullptr;
};

// A label query with its own buffers, as a caller makes it.
struct LabelQuery {
    explicit LabelQuery(const char* table_name, const char* code_text);
    Result run(Library& library)
    {
        return library.lecture_libelle(&status, table, code, qualifier1, qualifier2, &length,
                                       label);
    }

    std::uint16_t status = 0;
    std::uint16_t length = 0;
    char table[kLineMax] = {};
    char code[kLineMax] = {};
    char qualifier1[kLineMax] = {};
    char qualifier2[kLineMax] = {};
    char label[kLineMax] = {};
};

// A dictionary text of `records` records in all: NOM_TABLE, NOM_CHAMP, code
// tables of up to 500 lines shaped like the built-in text's, G999; sealed
// with its Checksum line. Lines are about as long as the built-in text's.
std::string generated_dictionary(std::size_t records);

// A dictionary text whose table T holds `records` records, codes 1 to
// `records`, listed in NOM_TABLE; not sealed (it is read as a built-in text).
std::string one_table_dictionary(std::size_t records);

// A folder made for this process (under /dev/shm when there is one, else in
// the build tree) holding DICO-FR.ZEV with the built-in text's bytes; removed
// at exit. Empty when it could not be made.
const std::string& scratch_folder_with_dictionary();

// Whether the suite folder under the common application-data folder exists,
// in which case the system platform would find the dictionary file there
// rather than in WINDIR.
bool suite_folder_exists();

// Sets or unsets WINDIR for the lifetime of the object, then restores it.
class WindirSetting {
public:
    explicit WindirSetting(const char* value);   // null: unset
    ~WindirSetting();
    WindirSetting(const WindirSetting&) = delete;
    WindirSetting& operator=(const WindirSetting&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace veltorix::bench

#endif
