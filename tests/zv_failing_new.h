// A program's own operator new that runs out of memory on request, throwing
// std::bad_alloc as the standard one does then: at the k-th allocation of
// the thread that asks, or at every allocation of the program's other
// threads. Include it in one source file of a test program; unasked, it is
// plain malloc.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace zvtest {

struct FailingNewState {
    std::atomic<long> countdown{0};        // the asking thread's allocations up to the one refused
    std::atomic<bool> othersFail{false};   // every allocation of another thread is refused
    std::atomic<long> refused{0};
};
inline FailingNewState g_failingNew;
inline thread_local bool t_askingThread = false;

// The k-th allocation of this thread from now on is refused (k >= 1).
inline void FailNthAllocation(long k) {
    t_askingThread = true;
    g_failingNew.refused = 0;
    g_failingNew.countdown = k;
}

// Every allocation of the other threads is refused until StopFailing.
inline void FailOtherThreads() {
    t_askingThread = true;
    g_failingNew.refused = 0;
    g_failingNew.othersFail = true;
}

// Allocations succeed again; the count refused since asked.
inline long StopFailing() {
    g_failingNew.countdown = 0;
    g_failingNew.othersFail = false;
    return g_failingNew.refused;
}

inline bool RefuseAllocation() {
    const bool refuse = t_askingThread ? g_failingNew.countdown > 0 && --g_failingNew.countdown == 0
                                       : g_failingNew.othersFail.load();
    if (refuse) ++g_failingNew.refused;
    return refuse;
}

}  // namespace zvtest

void* operator new(std::size_t size) {
    if (zvtest::RefuseAllocation()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the pair of a replaced new and free for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
