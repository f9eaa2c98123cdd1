// The debugger output on stderr: texts go into a small queue that a writer
// thread of its own empties into descriptor 2, so no caller ever waits on
// whatever stderr is (a pipe, a terminal nobody reads, a socket, a slow
// disk). What does not fit is dropped and counted; the count is said on
// stderr, in the log's voice, as soon as the queue has room again.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/system_posix.h"

namespace {

constexpr size_t kQueueBytes = 64 * 1024;

struct DebugOutputState {
    std::mutex lock;
    std::condition_variable wake;      // bytes were queued
    std::condition_variable written;   // the writer finished a piece
    char ring[kQueueBytes];
    size_t head = 0, size = 0;         // queued bytes, the piece being written among them
    uint64_t pieces = 0;               // pieces written: the writer's progress
    uint64_t dropped = 0;              // texts dropped since the count was last said
    bool openLine = false;             // the last byte queued ends no line
    bool started = false;
};

// Taken as the program is loaded, before it or the library can open anything
// that would take a closed descriptor 2.
const bool g_stderrOpenAtStart = fcntl(STDERR_FILENO, F_GETFD) != -1;

// Made once and never destroyed: the writer and a drain at exit may use it
// after the program's static objects are gone.
DebugOutputState*& State() {
    static DebugOutputState* state = new DebugOutputState;
    return state;
}
DebugOutputState& S() { return *State(); }

size_t Room(const DebugOutputState& s) { return kQueueBytes - s.size; }

// Under the lock, with the room checked.
void Put(DebugOutputState& s, const char* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) s.ring[(s.head + s.size + i) % kQueueBytes] = bytes[i];
    s.size += n;
    if (n > 0) s.openLine = bytes[n - 1] != '\n';
    s.wake.notify_one();
}

// The line that says how many texts were dropped, a line the dropping cut
// short ended first; its length, 0 when none is owed. In UTF-8, as stderr
// takes every log line.
size_t DroppedNotice(const DebugOutputState& s, char (&out)[96]) {
    if (s.dropped == 0) return 0;
    const int n = std::snprintf(out, sizeof out, u8"%sstderr に出せなかったログ %llu 行を捨てました\n",
                                s.openLine ? "\n" : "", static_cast<unsigned long long>(s.dropped));
    return n > 0 ? size_t(n) : 0;
}

// Writes a piece whole to whatever descriptor 2 is now; a reader that has
// gone takes the rest of it, and the SIGPIPE that raised in this thread is
// taken away unless one was pending before.
void WritePiece(const char* bytes, size_t size) {
    sigset_t pipeOnly, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigpending(&pending);
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    bool readerGone = false;
    while (size > 0) {
        const ssize_t n = write(STDERR_FILENO, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            readerGone = n < 0 && errno == EPIPE;
            break;
        }
        bytes += n;
        size -= size_t(n);
    }
    if (readerGone && !pendingBefore) {
        const timespec now{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &now);
    }
}

void WriterLoop() {
    DebugOutputState& s = S();
    std::unique_lock<std::mutex> lk(s.lock);
    for (;;) {
        s.wake.wait(lk, [&] { return s.size > 0; });
        const size_t piece = std::min(s.size, kQueueBytes - s.head);
        const char* bytes = s.ring + s.head;
        lk.unlock();
        WritePiece(bytes, piece);
        lk.lock();
        s.head = (s.head + piece) % kQueueBytes;
        s.size -= piece;
        ++s.pieces;
        char notice[96];
        const size_t n = DroppedNotice(s, notice);
        if (n > 0 && n <= Room(s)) {
            Put(s, notice, n);
            s.dropped = 0;
        }
        s.written.notify_all();
    }
}

// What is queued as the program ends is written first.
struct DrainAtExit {
    ~DrainAtExit() { PlatformDebugOutputDrain(kPlatformExitDrainMs); }
} g_drainAtExit;

// A child the program forks has none of the parent's threads, whose lock
// and waits its copy of the state may hold: it starts a state and a writer
// of its own (the parent's writer writes what was queued before).
void StartAfreshInChild() { State() = new DebugOutputState; }

// The writer takes none of the program's signals. False when it cannot start.
bool StartWriter() {
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, StartAfreshInChild) == 0;
    (void)forkHandled;
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = true;
    try {
        std::thread(WriterLoop).detach();
    } catch (...) {
        started = false;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace

void PlatformDebugOutput(const char* bytes, size_t size) {
    if (!g_stderrOpenAtStart || size == 0) return;
    DebugOutputState& s = S();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.started) s.started = StartWriter();
    if (!s.started) return;
    // A text longer than half the queue keeps its head, and its line end.
    const bool cut = size > kQueueBytes / 2;
    const size_t kept = cut ? kQueueBytes / 2 - 1 : size;
    char notice[96];
    const size_t noticed = DroppedNotice(s, notice);
    if (noticed + kept + (cut ? 1 : 0) > Room(s)) {
        ++s.dropped;
        return;
    }
    Put(s, notice, noticed);
    s.dropped = 0;
    Put(s, bytes, kept);
    if (cut) Put(s, "\n", 1);
}

bool PlatformDebugOutputDrain(uint32_t stuckMs) {
    if (!g_stderrOpenAtStart) return true;
    DebugOutputState& s = S();
    std::unique_lock<std::mutex> lk(s.lock);
    while (s.size > 0) {
        if (!s.started) return false;
        const uint64_t before = s.pieces;
        s.written.wait_for(lk, std::chrono::milliseconds(stuckMs), [&] { return s.pieces != before; });
        if (s.pieces == before) return false;
    }
    return true;
}
