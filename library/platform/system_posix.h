// Clocks, threads, memory and machine facts over POSIX and the processor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

uint32_t PlatformTimeMs();              // millisecond clock, wraps at 2^32
uint64_t PlatformPerfCounter();         // high-resolution counter
uint64_t PlatformPerfFrequency();       // its ticks per second
uint32_t PlatformThreadId();            // never 0
void PlatformSleepMs(uint32_t milliseconds);

// The debugger output (debug_output_posix.cpp): the bytes to stderr, when
// descriptor 2 was open as the program started (one opened in its place
// later is the program's). Never waits or raises a signal: a writer thread
// takes them from a small queue; a stderr that is closed, full, gone or
// never read drops what the queue cannot hold, and says how many texts once
// it has room again. A text longer than half the queue is cut, keeping its
// line end.
void PlatformDebugOutput(const char* bytes, size_t size);
// Waits until the queued bytes are written, or until the writer has made no
// progress for stuckMs; true when all were. The program's end drains so, for
// kPlatformExitDrainMs at most without progress (stderr may be a terminal
// nobody reads).
bool PlatformDebugOutputDrain(uint32_t stuckMs);
constexpr uint32_t kPlatformExitDrainMs = 500;

// A descriptor the library opened, moved above 0, 1 and 2 where it took one
// the program had closed: those stay the program's. -1 on failure (errno set).
int PlatformAboveStdio(int fd);

// While one lives, those of 0, 1 and 2 the program had closed are held on
// /dev/null, so that the descriptors the libraries under the platform layer
// open as they start (a display's socket, a sound device) take higher ones.
class PlatformStdioHold {
public:
    PlatformStdioHold();
    ~PlatformStdioHold();
    PlatformStdioHold(const PlatformStdioHold&) = delete;
    PlatformStdioHold& operator=(const PlatformStdioHold&) = delete;

private:
    bool held_[3] = {};
};

bool PlatformMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes);

struct PlatformOsInfo {
    std::string name;      // "Linux 6.1.0-18-amd64"
    int build;             // the kernel build number
    std::string service;   // the rest of the kernel's version text
};
PlatformOsInfo PlatformGetOsInfo();

struct PlatformCpuInfo {
    bool hasCpuid = false;
    char vendor[13] = {};
    bool hasTsc = false;
    bool hasMmx = false;
    char name[49] = {};    // empty when the processor gives none
};
PlatformCpuInfo PlatformGetCpuInfo();
uint64_t PlatformReadTsc();             // 0 where there is no time-stamp counter

// Current directory as bytes; false when it cannot be read.
bool PlatformGetCurrentDir(std::string& out);
bool PlatformSetCurrentDir(const std::string& path);

// Advisory lock that says one copy of the program runs in this folder. The
// lock dies with the process, so a crash leaves nothing stale.
bool PlatformAcquireInstanceLock(const std::string& fileName);
void PlatformReleaseInstanceLock();
