// A barrier for the tests' threads: std::barrier's arrive_and_wait, with an
// optional completion step that the last thread to arrive runs before any
// thread goes on.
//
// The tests use this one instead of std::barrier because the mingw-w64
// build of std::barrier (GCC 12, which has no futex to wait on there) can
// lose a wake-up when a few dozen threads wait, and the test then hangs.
// A mutex and a condition variable have no such problem anywhere.
#ifndef VELTORIX_TESTS_SUPPORT_BARRIER_H
#define VELTORIX_TESTS_SUPPORT_BARRIER_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace veltorix::test {

struct NoCompletion {
    void operator()() noexcept {}
};

template <class Completion = NoCompletion>
class Barrier {
public:
    explicit Barrier(std::ptrdiff_t count, Completion completion = Completion())
        : count_(count), completion_(std::move(completion))
    {
    }
    Barrier(const Barrier&) = delete;
    Barrier& operator=(const Barrier&) = delete;

    void arrive_and_wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const std::size_t phase = phase_;
        if (++arrived_ == count_) {
            completion_();
            arrived_ = 0;
            ++phase_;
            lock.unlock();
            changed_.notify_all();
            return;
        }
        changed_.wait(lock, [&] { return phase_ != phase; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::ptrdiff_t count_;
    std::ptrdiff_t arrived_ = 0;
    std::size_t phase_ = 0;
    Completion completion_;
};

}  // namespace veltorix::test

#endif
