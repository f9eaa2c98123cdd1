// Disk files and folders over POSIX descriptors, pread and statx.
#include "platform/files_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_posix.h"

// Opening can fail for any reason, such as a missing file, no permission or a bad path, and each
// of these answers -1.
int PlatformOpenRegularFile(const char* path, uint64_t* size) {
    // Opened without blocking, so that a pipe no one writes cannot hold the
    // caller in open; the check that follows refuses it before any read.
    int fd = PlatformAboveStdio(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd < 0) return -1;
    struct stat info;
    // The checks use fstat on the open descriptor rather than the path, so they judge the very
    // file that was opened.
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        // Folders open on Linux too; they answer as a missing file does.
        return S_ISDIR(info.st_mode) ? -1 : kPlatformNotRegularFile;
    }
    // Reads of the file block as usual.
    const int flags = fcntl(fd, F_GETFL);
    // When F_GETFL fails, the flag stays set and the descriptor is still returned.
    if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = uint64_t(info.st_size);
    return fd;
}

int PlatformCloseFile(int fd) { return close(fd) == 0 ? 0 : -1; }

bool PlatformFileSize(int fd, uint64_t* size) {
    struct stat info;
    if (fstat(fd, &info) != 0) return false;
    *size = uint64_t(info.st_size);
    return true;
}

size_t PlatformReadAt(int fd, void* buffer, size_t bytes, uint64_t offset, bool* failed) {
    size_t done = 0;
    *failed = false;
    while (done < bytes) {
        // pread leaves the descriptor's position alone, so reads at other offsets do not disturb
        // each other. For example, 100 bytes asked at offset 0 where the first pread returns 60
        // makes the next call ask for 40 bytes at offset 60.
        ssize_t got = pread(fd, static_cast<char*>(buffer) + done, bytes - done, off_t(offset + done));
        if (got < 0) {
            // An interrupted call is retried; it is not counted as a failure.
            if (errno == EINTR) continue;
            *failed = true;
            break;
        }
        // Zero bytes means the end of the file: the count is short and *failed stays false.
        if (got == 0) break;
        done += size_t(got);
    }
    return done;
}

bool PlatformListFolder(const char* path, std::vector<PlatformFolderEntry>* out) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    while (struct dirent* d = readdir(dir)) {
        struct statx info;
        // statx resolves the name against the open folder, so no full path is built. With flags 0
        // a link is followed, so a link to a folder lists as a folder. An entry that cannot be
        // measured, such as one removed since readdir, is left out without failing the listing.
        if (statx(dirfd(dir), d->d_name, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) continue;
        PlatformFolderEntry entry;
        entry.name = d->d_name;
        entry.isFolder = S_ISDIR(info.stx_mode);
        entry.size = entry.isFolder ? 0 : info.stx_size;
        entry.written = info.stx_mtime.tv_sec;
        // Not every file system keeps a birth time.
        entry.created = (info.stx_mask & STATX_BTIME) ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
        out->push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

int PlatformCreateTemporaryFile(std::string* path, size_t maxLength) {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || folder[0] == 0) folder = "/tmp";
    std::string pattern = folder;
    // folder is never empty here, so back() always has a character to look at.
    if (pattern.back() != '/') pattern += '/';
    pattern += "tmpXXXXXX";
    // With the default folder the pattern "/tmp/tmpXXXXXX" is 14 bytes, so a maxLength of 14 or
    // less refuses it.
    if (pattern.size() >= maxLength) return -1;
    // mkstemp rewrites the six X characters in place, and pattern then holds the real name.
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) return -1;
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fd = PlatformAboveStdio(fd);
    // On failure the file mkstemp made is removed, so no empty file is left behind.
    if (fd < 0) {
        unlink(pattern.c_str());
        return -1;
    }
    *path = pattern;
    return fd;
}

void PlatformRemoveFile(const char* path) { unlink(path); }

bool PlatformCreateEmptyFile(const char* path) {
    // O_EXCL makes the call fail when anything already exists at the path.
    int fd = PlatformAboveStdio(open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool PlatformAppendToFile(const char* path, const char* data, size_t size) {
    int fd = PlatformAboveStdio(open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        // A failed or zero-byte write ends the loop. Bytes already written stay in the file, and
        // the result is false.
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    return done == size;
}

FILE* PlatformCreateFileForWriting(const char* path) {
    // O_TRUNC empties an existing file. The 0666 mode is still narrowed by the process umask.
    const int fd = PlatformAboveStdio(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd < 0) return nullptr;
    FILE* f = fdopen(fd, "wb");
    // When fdopen fails, the descriptor is closed here, since no FILE owns it.
    if (f == nullptr) close(fd);
    return f;
}
