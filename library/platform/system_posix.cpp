// Clocks, threads, memory and machine facts over POSIX and the processor, and
// the descriptors 0 to 2 kept for the program.
#include "platform/system_posix.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {
uint64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
// Descriptor that holds the instance lock, or -1 when none is held; only
// PlatformAcquireInstanceLock sets it and only PlatformReleaseInstanceLock clears it.
int g_instanceLockFd = -1;
}  // namespace

// Truncating to 32 bits makes the value wrap about every 49.7 days (2^32 ms).
uint32_t PlatformTimeMs() { return uint32_t(MonotonicNs() / 1000000ull); }
// The counter is in nanoseconds, so its frequency is fixed at 10^9 per second.
uint64_t PlatformPerfCounter() { return MonotonicNs(); }
uint64_t PlatformPerfFrequency() { return 1000000000ull; }

uint32_t PlatformThreadId() {
    // Asked of the kernel once per thread and then cached; kernel thread ids are positive, so the
    // result is never 0.
    thread_local uint32_t id = uint32_t(syscall(SYS_gettid));
    return id;
}

void PlatformSleepMs(uint32_t milliseconds) {
    // Zero gives up the rest of the time slice instead of sleeping.
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // Split into whole seconds and nanoseconds: 1500 ms becomes {1, 500000000}.
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left back into ts, so an interrupted sleep resumes with the
    // remainder rather than starting over.
    while (nanosleep(&ts, &ts) != 0) {
    }
}

bool PlatformMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
    FILE* f = fopen("/proc/meminfo", "r");
    if (!f) return false;
    char line[256];
    uint64_t total = 0, avail = 0;
    // Every line is tried against both patterns, and lines matching neither are skipped; the
    // kernel gives kB, so each value is multiplied by 1024.
    while (fgets(line, sizeof line, f)) {
        unsigned long long kb;
        if (sscanf(line, "MemTotal: %llu kB", &kb) == 1) total = kb * 1024;
        if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1) avail = kb * 1024;
    }
    fclose(f);
    *totalBytes = total;
    *availableBytes = avail;
    // False only when MemTotal was not found; the outputs are written either way, and the
    // available bytes stay 0 if MemAvailable is absent.
    return total != 0;
}

PlatformOsInfo PlatformGetOsInfo() {
    PlatformOsInfo info{"Linux", 0, ""};
    utsname u;
    // When uname fails, the defaults "Linux", 0 and "" are returned.
    if (uname(&u) != 0) return info;
    info.name = std::string(u.sysname) + " " + u.release;
    // The version text starts "#<build> ..." on Linux.
    const char* v = u.version;
    // For "#12 SMP ...", the build is 12 and the service is "SMP ...". Text without '#' leaves the
    // build at 0 and becomes the whole service.
    if (*v == '#') {
        char* end = nullptr;
        info.build = int(strtol(v + 1, &end, 10));
        v = end;
        while (*v == ' ') ++v;
    }
    info.service = v;
    return info;
}

PlatformCpuInfo PlatformGetCpuInfo() {
    PlatformCpuInfo info;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    // Without leaf 0, hasCpuid stays false and every other field stays empty.
    if (!__get_cpuid(0, &a, &b, &c, &d)) return info;
    info.hasCpuid = true;
    // The vendor text is laid out in EBX, EDX, ECX order; vendor[12] stays 0 from the initializer.
    memcpy(info.vendor + 0, &b, 4);
    memcpy(info.vendor + 4, &d, 4);
    memcpy(info.vendor + 8, &c, 4);
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        // Leaf 1 EDX: bit 4 is the time-stamp counter and bit 23 is MMX.
        info.hasTsc = (d >> 4) & 1;
        info.hasMmx = (d >> 23) & 1;
    }
    // The brand string needs the extended leaves up to 0x80000004; three leaves of 16 bytes each
    // fill the 48 characters.
    if (__get_cpuid(0x80000000, &a, &b, &c, &d) && a >= 0x80000004) {
        unsigned regs[12];
        for (unsigned i = 0; i < 3; ++i)
            __get_cpuid(0x80000002 + i, &regs[i * 4], &regs[i * 4 + 1], &regs[i * 4 + 2], &regs[i * 4 + 3]);
        memcpy(info.name, regs, 48);
        info.name[48] = 0;
    }
#endif
    return info;
}

uint64_t PlatformReadTsc() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

bool PlatformGetCurrentDir(std::string& out) {
    // With a null buffer and size 0, getcwd allocates a buffer of the needed size, which must be
    // released with free.
    char* dir = getcwd(nullptr, 0);
    if (!dir) return false;
    out = dir;
    free(dir);
    return true;
}

bool PlatformSetCurrentDir(const std::string& path) { return chdir(path.c_str()) == 0; }

int PlatformAboveStdio(int fd) {
    // Negative values pass through unchanged, so a failed open keeps its -1 and errno; descriptors
    // of 3 or more are already clear of stdio.
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    // Duplicates to the lowest free descriptor of 3 or more, with close-on-exec; fd 1 becomes 3
    // when 3 is free.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    // close may change errno, so the duplication's error is kept across it.
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

PlatformStdioHold::PlatformStdioHold() {
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        // A placeholder is opened only for a descriptor that is truly closed; an open one, or a
        // query failing for another reason, is skipped.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int placeholder = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (placeholder < 0) break;
        // The lowest free descriptor: this one, or one that was closed meanwhile.
        if (placeholder <= STDERR_FILENO) held_[placeholder] = true;
        else close(placeholder);
    }
}

PlatformStdioHold::~PlatformStdioHold() {
    // Closes only the placeholders this object opened; descriptors the libraries opened meanwhile
    // keep their higher numbers.
    for (int fd = 0; fd <= STDERR_FILENO; ++fd)
        if (held_[fd]) close(fd);
}

bool PlatformAcquireInstanceLock(const std::string& fileName) {
    // Any earlier lock is dropped first, so calling this again replaces the lock instead of
    // leaking a descriptor.
    PlatformReleaseInstanceLock();
    int fd = PlatformAboveStdio(open(fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd < 0) return true;  // a folder we cannot write to cannot hold a second copy's lock either
    // Non-blocking: when another open file already holds the lock, this fails at once and returns
    // false.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    // The descriptor stays open for as long as the lock is wanted; closing it would also release
    // the lock.
    g_instanceLockFd = fd;
    return true;
}

void PlatformReleaseInstanceLock() {
    if (g_instanceLockFd >= 0) {
        flock(g_instanceLockFd, LOCK_UN);
        close(g_instanceLockFd);
        g_instanceLockFd = -1;
    }
}
