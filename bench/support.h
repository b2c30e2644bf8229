// What the benchmarks share beside queries.h: instances made fresh for each
// load, a counting heap, generated dictionary texts and the scratch folder
// that holds a dictionary file for the file loads.
#ifndef VELTORIX_BENCH_SUPPORT_H
#define VELTORIX_BENCH_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "dictionary/allocator.h"
#include "dictionary/library.h"
#include "dictionary/platform.h"
#include "dictionary/text.h"
#include "queries.h"

namespace veltorix::bench {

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

// A dictionary text of `records` records in all: NOM_TABLE, NOM_CHAMP, code
// tables of up to 500 lines shaped like the built-in text's, G999; sealed
// with its Checksum line. Lines are about as long as the built-in text's.
std::string generated_dictionary(std::size_t records);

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
