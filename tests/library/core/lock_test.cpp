// The library lock: re-entrant, first come first served, no overtaking.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/lock.h"
#include "platform/system_posix.h"
#include "zv_logged_folder.h"

namespace {
// Polls up to 5000 times at 1 ms, about 5 s, then asserts. A fatal failure here ends only this
// helper, and the calling test continues.
void WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}
}  // namespace

TEST(LibraryLock, NestedLocksReleaseAtTheOutermostUnlock) {
    LockLibrary();
    LockLibrary();
    // Each nested lock by the owner raises the recursion count instead of blocking.
    EXPECT_EQ(GetLibraryLockInfo().recursion, 2);
    std::atomic<bool> got{false};
    std::thread other([&] {
        LockLibrary();
        got = true;
        UnlockLibrary();
    });
    UnlockLibrary();
    // The 30 ms gives the other thread time to take the lock if the single unlock had freed it.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got);   // still held once
    UnlockLibrary();
    other.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(GetLibraryLockInfo().locked);
}

TEST(LibraryLock, WaitersAreServedInArrivalOrderAndNewcomersQueueBehind) {
    LockLibrary();
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::thread> threads;
    // Each thread is started only after the previous one is counted as waiting, so the arrival
    // order is 0 to 3.
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            LockLibrary();
            { std::lock_guard<std::mutex> g(orderMutex); order.push_back(i); }
            UnlockLibrary();
        });
        WaitUntil([&] { return GetLibraryLockInfo().waiters == i + 1; });
    }
    // Releasing here hands the lock to waiter 0 while threads 1 to 3 still queue.
    UnlockLibrary();
    // The lock is free but waiters remain: a newcomer must not overtake them.
    std::thread late([&] {
        LockLibrary();
        { std::lock_guard<std::mutex> g(orderMutex); order.push_back(99); }
        UnlockLibrary();
    });
    for (auto& t : threads) t.join();
    late.join();
    ASSERT_EQ(order.size(), 5u);
    // With 5 entries and indices 0 to 3 in arrival order, the late thread's 99 can only be last.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(order[i], i);
}

TEST(LibraryLock, OwnerThatUnlocksAndLocksAgainQueuesBehindTheWaiter) {
    LockLibrary();
    std::vector<char> order;   // written only by the lock's holder
    std::thread a([&] {
        LockLibrary();
        order.push_back('A');
        UnlockLibrary();
    });
    // Main unlocks only once A is queued, so A's turn comes first.
    WaitUntil([] { return GetLibraryLockInfo().waiters == 1; });
    UnlockLibrary();
    // Relocking right after the unlock must queue behind A, giving "AM".
    LockLibrary();
    order.push_back('M');
    UnlockLibrary();
    a.join();
    EXPECT_EQ(std::string(order.begin(), order.end()), "AM");
}

TEST(LibraryLock, TurnOfAQuitWaiterPassesToTheNext) {
    LockLibrary();
    std::atomic<uint32_t> quit{0};
    std::atomic<int> quitter{-1};
    std::atomic<bool> nextGot{false};
    // The call gives up with false once quit becomes nonzero, and returns true when it gets the
    // lock.
    std::thread messageThread([&] { quitter = LockLibraryUnlessQuit(quit) ? 1 : 0; });
    WaitUntil([] { return GetLibraryLockInfo().waiters == 1; });
    std::thread next([&] {
        LockLibrary();
        nextGot = true;
        UnlockLibrary();
    });
    WaitUntil([] { return GetLibraryLockInfo().waiters == 2; });
    // Quit is raised while the message thread is first in the queue, so its turn must pass to
    // next.
    quit = 1;
    messageThread.join();
    EXPECT_EQ(quitter, 0);
    // Only next remains queued, and it gets the lock only when main unlocks.
    EXPECT_EQ(GetLibraryLockInfo().waiters, 1);
    UnlockLibrary();
    next.join();
    EXPECT_TRUE(nextGot);
    EXPECT_EQ(GetLibraryLockInfo().waiters, 0);
}

// A stretch run with the lock let go: another thread takes it meanwhile
// whatever the depth it was held at, and the lock comes back at that depth
// once the other has done; without the lock, nothing is let go or taken.
TEST(LibraryLock, AStretchWithoutTheLockTakesItBackAtItsDepth) {
    const uint32_t self = PlatformThreadId();
    // Depth 0 runs the stretch with no lock held, and nothing is let go or taken afterwards.
    for (const int depth : {0, 1, 3}) {
        SCOPED_TRACE(depth);
        for (int i = 0; i < depth; ++i) LockLibrary();
        bool otherGotIt = false;
        WithoutLibraryLock([&] {
            EXPECT_FALSE(GetLibraryLockInfo().locked);
            std::thread other([&] {
                LockLibrary();
                otherGotIt = true;
                UnlockLibrary();
            });
            other.join();
        });
        EXPECT_TRUE(otherGotIt);
        const LibraryLockInfo after = GetLibraryLockInfo();
        EXPECT_EQ(after.locked, depth > 0);
        if (depth > 0) {
            // The lock returns to this thread at the depth it held before the stretch.
            EXPECT_EQ(after.owner, self);
            EXPECT_EQ(after.recursion, depth);
        }
        for (int i = 0; i < depth; ++i) UnlockLibrary();
        EXPECT_FALSE(GetLibraryLockInfo().locked);
    }
}

TEST(LibraryLock, UnpairedUnlockIsIgnored) {
    // An unlock with nothing held is ignored.
    UnlockLibrary();                       // before anything was locked
    LockLibrary();
    // An unlock from a thread that does not own the lock is ignored, leaving the owner's depth at
    // 1.
    std::thread stranger([] { UnlockLibrary(); });   // not the owner
    stranger.join();
    LibraryLockInfo info = GetLibraryLockInfo();
    EXPECT_TRUE(info.locked);
    EXPECT_EQ(info.recursion, 1);
    UnlockLibrary();
    // The extra unlock leaves the count at 0 rather than below it.
    UnlockLibrary();                       // one too many
    info = GetLibraryLockInfo();
    EXPECT_FALSE(info.locked);
    EXPECT_EQ(info.recursion, 0);
    // After the ignored unlocks, locking works normally again.
    LockLibrary();
    EXPECT_EQ(GetLibraryLockInfo().recursion, 1);
    UnlockLibrary();
}

TEST(LibraryLock, QueuedThreadGivesUpOnQuitAndLeavesTheQueue) {
    LockLibrary();
    std::atomic<uint32_t> quit{0};
    std::atomic<int> result{-1};
    std::thread messageThread([&] {
        result = LockLibraryUnlessQuit(quit) ? 1 : 0;
    });
    WaitUntil([] { return GetLibraryLockInfo().waiters == 1; });
    quit = 1;
    messageThread.join();
    EXPECT_EQ(result, 0);
    // The quitting thread leaves the queue, so no waiter is counted afterwards.
    EXPECT_EQ(GetLibraryLockInfo().waiters, 0);
    UnlockLibrary();
}

TEST(LibraryLock, RebuiltAfterDestruction) {
    LockLibrary();
    UnlockLibrary();
    // After destruction, the next LockLibrary builds the lock again and takes it.
    DestroyLibraryLock();
    EXPECT_FALSE(GetLibraryLockInfo().created);
    LockLibrary();
    EXPECT_TRUE(GetLibraryLockInfo().created);
    EXPECT_EQ(GetLibraryLockInfo().owner, PlatformThreadId());
    UnlockLibrary();
}

// An exception in a public call ends it with the error value and a line
// naming the call and what happened; the lock is free after it.
using PublicLayer = zvtest::LoggedFolder;
TEST_F(PublicLayer, AnExceptionEndsTheCallWithItsErrorValueAndALine) {
    const auto runOutOfMemory = []() -> int { throw std::bad_alloc(); };
    // The error value follows the callable's return type: -1 for int, nullptr for a pointer.
    // bad_alloc gets its own memory line; any other exception names its what() text, or none if it
    // is not a std::exception.
    EXPECT_EQ(WithLibraryLock(runOutOfMemory, "LoadGraph"), -1);
    const auto fail = []() -> const char* { throw std::runtime_error("bad state"); };
    EXPECT_EQ(WithLibraryLock(fail, "GetScreenPixelFormat"), nullptr);
    const auto throwAnything = []() -> int { throw 7; };
    EXPECT_EQ(WithLibraryLock(throwAnything, "ProcessMessage"), -1);
    // The lock is free after each exception, with recursion back at 0.
    EXPECT_FALSE(GetLibraryLockInfo().locked);
    EXPECT_EQ(GetLibraryLockInfo().recursion, 0);
    const std::string log = Log();
    for (const char* line : {"LoadGraph: メモリが足りないため処理を中断しました\r\n",
                             "GetScreenPixelFormat: 例外 bad state のため処理を中断しました\r\n",
                             "ProcessMessage: 例外のため処理を中断しました\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}
