// The library's process-wide state, and the four dictionary queries on it.
//
// The exports are thin wrappers over one static instance that uses the
// system platform, the C runtime's heap and the built-in text. Tests and
// tools make their own instances with a platform, an allocator or a
// built-in text of their choosing.
#ifndef VELTORIX_DICTIONARY_LIBRARY_H
#define VELTORIX_DICTIONARY_LIBRARY_H

#include <cstdint>

#include "dictionary/load_state.h"
#include "dictionary/answering.h"
#include "dictionary/allocator.h"
#include "dictionary/platform.h"
#include "dictionary/result.h"
#include "dictionary/store.h"
#include "dictionary/text.h"

namespace veltorix {

// The text compiled into the library.
extern const Text kBuiltinText;

class Library {
public:
    // Null arguments stand for the system platform, the heap and the
    // built-in text. Constant initialisation: nothing runs at load time.
    constexpr explicit Library(Platform* platform = nullptr, Allocator* allocator = nullptr,
                               const Text* builtin = nullptr)
        : platform_(platform), allocator_(allocator), builtin_(builtin)
    {
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    Result version_tables(std::uint16_t* status, char* version, char* checksum,
                          std::uint16_t* table_count);
    Result infos_sur_table(std::uint16_t* status, char* table, char* table_description,
                           char* field_description, std::uint16_t* record_count,
                           std::uint16_t* largest_record_size);
    Result lecture_libelle(std::uint16_t* status, char* table, char* code, char* qualifier1,
                           char* qualifier2, std::uint16_t* label_length, char* label);
    Result lecture_enregistrement(std::uint16_t* status, char* table, std::uint32_t position,
                                  char* code, char* qualifier1, char* qualifier2,
                                  std::uint16_t* label_length, char* label);

    // Loads the dictionary unless it is loaded: kOk or kOutOfMemory.
    Result ensure_loaded();

    // Whether the dictionary is loaded.
    bool loaded() const { return state_.loaded(); }

    // Once loaded: where the dictionary came from, and the store itself.
    Result load_status() const { return status_; }
    const Store& store() const { return store_; }

    // For each record of `entry` (a run of this library's store), the
    // position of the record that answers a lookup of its own code and
    // qualifiers: itself, or an earlier one that hides it; `positions` has
    // room for entry.count. kOk, or kOutOfMemory with nothing written. One
    // rule for every program that tells the records a lookup can reach.
    Result answering_positions(const DirectoryEntry& entry, std::uint16_t* positions) const
    {
        return veltorix::answering_positions(allocator(), entry, positions);
    }

    // Frees the store and returns to not loaded, for an instance that is
    // done with (the process-wide one never is). No call may be running.
    void unload();

private:
    // The opening of every dictionary query: kBadArgument when a pointer
    // argument is null (nothing done); otherwise trims `names` in place, in
    // order, and loads the dictionary unless it is loaded. kOk to go on with
    // the lookup, or the failed load's result.
    template <class... Names>
    Result open_call(bool arguments_present, Names*... names);

    // Where a query starts to answer: builds the index of each run it will
    // read (null ones left out) and writes the load status to `status`. kOk,
    // or kOutOfMemory with nothing written.
    template <class... Runs>
    Result start_answer(std::uint16_t* status, Runs... runs);

    Platform& platform() const { return platform_ ? *platform_ : system_platform(); }
    Allocator& allocator() const { return allocator_ ? *allocator_ : heap_allocator(); }
    const Text& builtin() const { return builtin_ ? *builtin_ : kBuiltinText; }

    LoadState state_;
    Result status_ = kOk;
    Store store_;
    Platform* platform_;
    Allocator* allocator_;
    const Text* builtin_;
};

}  // namespace veltorix

#endif
