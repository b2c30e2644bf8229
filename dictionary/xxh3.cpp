#include "dictionary/xxh3.h"

#include <cstring>

// The header is kept in its scalar form only: the change check hashes some
// 24 KB once per load, a microsecond or two, so vector forms would buy
// nothing a caller sees (HACKING.md, Performance).
#define XXH_INLINE_ALL
#include "xxhash/xxhash.h"

namespace veltorix {

namespace {

static_assert(sizeof(XXH3_state_t) <= Xxh3::kStateSize);
static_assert(alignof(XXH3_state_t) <= Xxh3::kAlignment);

std::size_t aligned_offset(const unsigned char* storage)
{
    auto address = reinterpret_cast<std::uintptr_t>(storage);
    return static_cast<std::size_t>((Xxh3::kAlignment - address % Xxh3::kAlignment) %
                                    Xxh3::kAlignment);
}

// The state, at its aligned place in `h.storage`: where start() put it,
// unless the struct has moved since, in which case it is moved back to the
// alignment.
XXH3_state_t* state_of(Xxh3& h)
{
    std::size_t offset = aligned_offset(h.storage);
    if (offset != h.offset) {
        std::memmove(h.storage + offset, h.storage + h.offset, sizeof(XXH3_state_t));
        h.offset = offset;
    }
    return reinterpret_cast<XXH3_state_t*>(h.storage + offset);
}

}  // namespace

void Xxh3::start()
{
    offset = aligned_offset(storage);
    XXH3_64bits_reset(state_of(*this));
}

void Xxh3::update(const void* data, std::size_t size)
{
    if (size != 0)
        XXH3_64bits_update(state_of(*this), data, size);
}

std::uint64_t Xxh3::finish() const
{
    // A moved struct's state is aligned in a copy: finish() changes nothing.
    if (aligned_offset(storage) == offset)
        return XXH3_64bits_digest(reinterpret_cast<const XXH3_state_t*>(storage + offset));
    Xxh3 copy = *this;
    return XXH3_64bits_digest(state_of(copy));
}

}  // namespace veltorix
