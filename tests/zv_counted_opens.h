// Files opened for reading, reads of files and reads of the current folder,
// counted, and (when a test asks) opens that would wait on a named pipe for
// a writer failed instead of hanging the test: every call of the program's own code and of the library (linked
// statically) goes through the wrappers below when the program links with
// -Wl,--wrap=open,--wrap=pread,--wrap=getcwd. Include this in one file of
// such a program.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_pread(int fd, void* buffer, size_t count, off_t offset);
char* __real_getcwd(char* buffer, size_t size);
}

namespace zvtest {

struct CountedOpens {
    static inline int64_t opens = 0;     // for reading, whether or not they found a file
    static inline int64_t reads = 0;     // the library reads its files by position
    static inline int64_t getcwds = 0;
    static inline bool failWaitingPipeOpens = false;
    static inline int64_t waitingPipeOpens = 0;   // blocking opens of a named pipe, failed
};

}  // namespace zvtest

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    if ((flags & O_ACCMODE) == O_RDONLY) ++zvtest::CountedOpens::opens;
    struct stat info;
    if (zvtest::CountedOpens::failWaitingPipeOpens && (flags & O_NONBLOCK) == 0 && stat(path, &info) == 0 &&
        S_ISFIFO(info.st_mode)) {
        ++zvtest::CountedOpens::waitingPipeOpens;
        errno = ENXIO;
        return -1;
    }
    return __real_open(path, flags, mode);
}

extern "C" ssize_t __wrap_pread(int fd, void* buffer, size_t count, off_t offset) {
    ++zvtest::CountedOpens::reads;
    return __real_pread(fd, buffer, count, offset);
}

extern "C" char* __wrap_getcwd(char* buffer, size_t size) {
    ++zvtest::CountedOpens::getcwds;
    return __real_getcwd(buffer, size);
}
