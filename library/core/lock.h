// The library lock: one re-entrant lock with a first-come queue that every
// public function takes, so the main thread and the message thread take turns.
#pragma once
#include <atomic>
#include <cstdint>
#include <type_traits>

void LockLibrary();
void UnlockLibrary();

// The message thread's way in: gives up (returns false) once quit becomes
// non-zero, leaving its place in the queue.
bool LockLibraryUnlessQuit(const std::atomic<uint32_t>& quit);
// Release without yielding to the woken waiter.
void UnlockLibraryNoYield();

// Lets the lock go whatever the calling thread's depth, for a stretch that
// touches no library state (a movie's file read at its open); its depth, 0
// where the thread did not hold it. TakeBackLibraryLock waits for its turn
// and holds it at that depth again (nothing for 0).
int LetGoOfLibraryLock();
void TakeBackLibraryLock(int depth);

// Marks the lock unused (the library has ended); it needs no re-creation.
void DestroyLibraryLock();

// Observations for tests; created means used since the last destroy.
struct LibraryLockInfo {
    bool created;
    int recursion;
    bool locked;
    uint32_t owner;
    int waiters;
};
LibraryLockInfo GetLibraryLockInfo();

// Logs the exception a public call ended on (memory ran out, as a rule); the
// caller is the public function's name. Throws nothing.
void LogPublicCallException(const char* caller);

// Runs f with the library lock let go, taken back after it, also when f throws.
template <class F>
auto WithoutLibraryLock(F&& f) -> decltype(f()) {
    struct Back {
        int depth;
        ~Back() { TakeBackLibraryLock(depth); }
    } back{LetGoOfLibraryLock()};
    return f();
}

// Runs one call under the library lock and returns its result unchanged. An
// exception ends the call with the function's error value (-1, or null for a
// pointer) and a log line, the lock released: none leaves the public layer.
template <class F>
auto WithLibraryLock(F&& f, const char* caller = __builtin_FUNCTION()) -> decltype(f()) {
    using Result = decltype(f());
    struct Guard {
        Guard() { LockLibrary(); }
        ~Guard() { UnlockLibrary(); }
    } guard;
    try {
        return f();
    } catch (...) {
        // Public functions give numbers or pointers; other callers (tests)
        // take the exception as it is.
        if constexpr (std::is_arithmetic_v<Result> || std::is_pointer_v<Result>) {
            LogPublicCallException(caller);
            if constexpr (std::is_pointer_v<Result>) return nullptr;
            else return Result(-1);
        } else {
            throw;
        }
    }
}
