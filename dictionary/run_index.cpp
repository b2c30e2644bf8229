#include "dictionary/run_index.h"

#include <cstring>

#include "dictionary/store.h"
#include "dictionary/string_hash.h"

namespace veltorix {

namespace {

// A run holds at most 65,535 records; the first block has room for 8.
constexpr std::size_t kFirstCapacity = 8;
constexpr std::size_t kLargestCapacity = 65536;

}  // namespace

std::size_t RunIndex::slot_of(const char* code, std::uint32_t hash) const
{
    const std::size_t mask = 2 * capacity_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const CodeSlot& slot = slots_[i];
        if (slot.first == 0 || same_string(records_[slot.first - 1]->code, code))
            return i;
    }
}

Result RunIndex::reserve(Allocator& allocator, std::size_t count)
{
    if (count < capacity_)
        return kOk;
    const std::size_t capacity = capacity_ == 0 ? kFirstCapacity : 2 * capacity_;
    if (capacity > kLargestCapacity)
        return kOutOfMemory;   // the store refuses a 65,536th record first
    void* block = allocator.allocate(capacity * sizeof(Record*) + 2 * capacity * sizeof(CodeSlot));
    if (block == nullptr)
        return kOutOfMemory;

    auto* records = static_cast<Record**>(block);
    auto* slots = reinterpret_cast<CodeSlot*>(records + capacity);
    if (count != 0)
        std::memcpy(records, records_, count * sizeof(Record*));
    std::memset(slots, 0, 2 * capacity * sizeof(CodeSlot));

    // The codes go to their slots in the larger table; each keeps its first
    // and last records, and the chain between them is in the records.
    CodeSlot* old_slots = slots_;
    const std::size_t old_slot_count = 2 * capacity_;
    void* old_block = records_;
    records_ = records;
    slots_ = slots;
    capacity_ = capacity;
    for (std::size_t i = 0; i < old_slot_count; ++i) {
        const CodeSlot& slot = old_slots[i];
        if (slot.first != 0) {
            const char* code = records_[slot.first - 1]->code;
            slots_[slot_of(code, string_hash(code))] = slot;
        }
    }
    allocator.release(old_block);
    return kOk;
}

void RunIndex::add(Record& record)
{
    records_[record.position - 1] = &record;
    record.next_same_code = nullptr;
    CodeSlot& slot = slots_[slot_of(record.code, string_hash(record.code))];
    if (slot.first == 0)
        slot.first = record.position;
    else
        records_[slot.last - 1]->next_same_code = &record;
    slot.last = record.position;
}

const Record* RunIndex::first_with_code(const char* code) const
{
    if (capacity_ == 0)
        return nullptr;
    const CodeSlot& slot = slots_[slot_of(code, string_hash(code))];
    return slot.first != 0 ? records_[slot.first - 1] : nullptr;
}

void RunIndex::release(Allocator& allocator)
{
    if (records_ != nullptr)
        allocator.release(records_);
    records_ = nullptr;
    slots_ = nullptr;
    capacity_ = 0;
}

}  // namespace veltorix
