// A fast form of a function, or its portable form, chosen on first use.
#ifndef VELTORIX_DICTIONARY_FIRST_USE_H
#define VELTORIX_DICTIONARY_FIRST_USE_H

#include <atomic>

namespace veltorix {

// `fast()` (null when the processor cannot run it) or else `portable`, asked
// for on the first call and kept in `chosen` for every call after. Threads
// that race here all find the same answer, so a plain atomic serves; a
// guarded local static would need the threads runtime that the Windows DLL
// does without.
template <class Function>
Function chosen_on_first_use(std::atomic<Function>& chosen, Function (*fast)(), Function portable)
{
    Function f = chosen.load(std::memory_order_relaxed);
    if (f == nullptr) {
        Function found = fast();
        f = found != nullptr ? found : portable;
        chosen.store(f, std::memory_order_relaxed);
    }
    return f;
}

}  // namespace veltorix

#endif
