/*
 * Finds the records that another record answers for, by comparing each one's position with the
 * answering position the engine reports. hidden_keys loads bare keys into a temporary store so
 * that hidden_records judges them by the same rule; Ranks separately counts repeated keys.
 */
#include "fhir/hiding.h"

#include <cstdint>
#include <new>

#include "dictionary/allocator.h"
#include "dictionary/answering.h"

namespace veltorix::fhir {

std::vector<bool> hidden_records(const DirectoryEntry& entry)
{
    std::vector<std::uint16_t> answers(entry.count);
    if (answering_positions(heap_allocator(), entry, answers.data()) != kOk)
        throw std::bad_alloc();
    std::vector<bool> hidden(answers.size());
    // Answers are positions from 1: a second record (i = 1) answered by 1 instead of 2 is hidden.
    for (std::size_t i = 0; i < answers.size(); ++i)
        hidden[i] = answers[i] != i + 1;
    return hidden;
}

bool hidden_keys(const std::string& table, const std::vector<RecordKey>& keys,
                 std::vector<bool>& hidden)
{
    Store store;
    std::string bytes;
    Result result = kOk;
    for (const RecordKey& key : keys) {
        bytes.assign(table) += '\0';
        ((((bytes += key.code) += '\0') += key.qualifier1) += '\0') += key.qualifier2;
        // The first NUL ends qualifier2, the second the label.
        bytes.append(2, '\0');   // an empty label
        result = store.append(heap_allocator(), reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
        if (result != kOk)
            break;
    }
    if (result == kOutOfMemory)
        throw std::bad_alloc();
    bool fits = result == kOk;
    try {
        // All keys share one table name, hence entry 0; without keys nothing was appended to read.
        if (fits)
            hidden = keys.empty() ? std::vector<bool>() : hidden_records(store.entry(0));
    } catch (...) {
        store.release(heap_allocator());
        throw;
    }
    store.release(heap_allocator());
    return fits;
}

unsigned Ranks::add(std::string_view code, std::string_view q1, std::string_view q2)
{
    ((((key_.assign(code) += '\0') += q1) += '\0') += q2);
    auto same = counts_.find(std::string_view(key_));
    if (same == counts_.end())
        same = counts_.emplace(key_, 0).first;
    // A new key starts at 0, so its first record gets 1.
    return ++same->second;
}

}  // namespace veltorix::fhir
