// The load state: not loaded, loading, loaded.
//
// Exactly one call moves the state from not loaded to loading (one
// compare-and-exchange) and loads; calls that find it loading sleep, as the
// platform knows how, until it changes. The loader's writes are published by
// the release store of the new state and seen by every call that reads it
// with acquire.
#ifndef VELTORIX_DICTIONARY_LOAD_STATE_H
#define VELTORIX_DICTIONARY_LOAD_STATE_H

#include <atomic>
#include <cstdint>

#include "dictionary/platform.h"
#include "dictionary/result.h"

namespace veltorix {

class LoadState {
public:
    constexpr LoadState() = default;

    // Runs `load` (a callable returning a Result) unless the dictionary is
    // loaded already, waiting out a load in progress. kOk once loaded;
    // otherwise the failed load's result, the state being not loaded again.
    template <class Load>
    Result ensure(Platform& platform, Load&& load)
    {
        for (;;) {
            std::uint16_t seen = state_.load(std::memory_order_acquire);
            if (seen == kLoaded)
                return kOk;
            if (seen == kLoading) {
                platform.wait_while(state_, kLoading);
                continue;
            }
            if (!state_.compare_exchange_strong(seen, kLoading, std::memory_order_acquire))
                continue;
            Result r = load();
            state_.store(r == kOk ? kLoaded : kNotLoaded, std::memory_order_release);
            platform.wake_all(state_);
            return r;
        }
    }

    bool loaded() const { return state_.load(std::memory_order_acquire) == kLoaded; }

    // Back to not loaded; only for a caller that knows no other call runs.
    void forget() { state_.store(kNotLoaded, std::memory_order_release); }

private:
    enum : std::uint16_t { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };
    std::atomic<std::uint16_t> state_{kNotLoaded};
};

}  // namespace veltorix

#endif
