// Plain files: direct and thread mode agree, reads and seeks at and past the
// end, the read-ahead of the file-access thread, Shift-JIS names on a UTF-8
// disk, directory search, full paths and temporary files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "archive_fixture.h"
#include "core/file/file_plain.h"
#include "zv_logged_folder.h"
#include "zv_test_support.h"

namespace {

using PlainFiles = zvtest::LoggedFolder;

// The handle carries the address of the file's FileAccessData, so the read-ahead test can read the
// file-access thread's buffer fill through it.
FileAccessData* Data(ZvFileHandle h) { return reinterpret_cast<FileAccessData*>(h); }

// Each bad name is tried in both modes: a missing file, a folder, an empty string and a null
// pointer all give the handle 0.
TEST_F(PlainFiles, MissingFilesAndFoldersDoNotOpen) {
    mkdir("folder", 0755);
    for (int thread = 0; thread < 2; ++thread) {
        EXPECT_EQ(PlainFileOpen("missing.bin", thread), 0);
        EXPECT_EQ(PlainFileOpen("folder", thread), 0);
        EXPECT_EQ(PlainFileOpen("", thread), 0);
        EXPECT_EQ(PlainFileOpen(nullptr, thread), 0);
    }
    // Only the thread mode reports its failures.
    std::string log = Log();
    // Only a second occurrence is required after the first; the test does not pin how many lines
    // each failing open writes.
    size_t first = log.find("ファイルのオープンに失敗しました");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find("ファイルのオープンに失敗しました", first + 1), std::string::npos);
}

TEST_F(PlainFiles, ReadsAndSeeksAtTheEndInBothModes) {
    zvfix::WriteFile("ten.bin", std::string("0123456789"));
    for (int thread = 0; thread < 2; ++thread) {
        SCOPED_TRACE(thread ? "thread mode" : "direct mode");
        ZvFileHandle h = PlainFileOpen("ten.bin", thread);
        ASSERT_NE(h, 0);
        char b[16] = {};
        // Whole elements only: 3 x 4 bytes asked, 2 delivered.
        EXPECT_EQ(PlainFileRead(b, 4, 3, h), 2u);
        EXPECT_EQ(std::string(b, 8), "01234567");
        // The position moves by whole elements only: 10 bytes at 4 bytes an element give 2
        // elements, 8 bytes, and the last 2 bytes stay unread.
        EXPECT_EQ(PlainFileTell(h), 8);
        // Less than one element left: nothing, and the end is reported as -1.
        EXPECT_EQ(PlainFileRead(b, 4, 1, h), 0u);
        EXPECT_EQ(PlainFileEof(h), -1);
        // Before the start is refused and changes nothing.
        EXPECT_EQ(PlainFileSeek(h, -9, 1), -1);
        EXPECT_EQ(PlainFileTell(h), 8);
        EXPECT_EQ(PlainFileEof(h), -1);
        // Past the end is accepted; the next read finds nothing.
        EXPECT_EQ(PlainFileSeek(h, 5, 2), 0);
        EXPECT_EQ(PlainFileTell(h), 15);
        // A successful seek clears the end flag that the earlier short read set.
        EXPECT_EQ(PlainFileEof(h), 0);
        EXPECT_EQ(PlainFileRead(b, 1, 4, h), 0u);
        EXPECT_EQ(PlainFileEof(h), -1);
        EXPECT_EQ(PlainFileTell(h), 15);
        EXPECT_EQ(PlainFileSeek(h, -3, 2), 0);
        // A count of SIZE_MAX with 1-byte elements must not overflow size times count. Seeking -3
        // from the end lands at 7, so exactly "789" is read.
        EXPECT_EQ(PlainFileRead(b, 1, SIZE_MAX, h), 3u);
        EXPECT_EQ(std::string(b, 3), "789");
        // Zero-size elements read nothing and report 0 elements.
        EXPECT_EQ(PlainFileRead(b, 0, 4, h), 0u);
        // With no request pending, the idle check answers 1 in both modes.
        EXPECT_EQ(PlainFileIdleCheck(h), 1);
        EXPECT_EQ(PlainFileClose(h), 0);
    }
}

// Both handles walk 1 MiB of the same data under an identical sequence of reads and seeks; after
// each step the counts, bytes, positions and end flags must agree.
TEST_F(PlainFiles, ThreadModeReadsEqualDirectReads) {
    std::string content = zvfix::SampleData(1 << 20, 7);
    zvfix::WriteFile("big.bin", content);
    ZvFileHandle direct = PlainFileOpen("big.bin", 0);
    ZvFileHandle threaded = PlainFileOpen("big.bin", 1);
    ASSERT_NE(direct, 0);
    ASSERT_NE(threaded, 0);
    std::vector<char> a(70001), b(70001);
    // These sizes mix single bytes, sizes just off a 4 KiB boundary and sizes beyond the
    // 70001-byte buffer.
    size_t sizes[] = {1, 7, 4093, 65537, 131073, 3};
    size_t step = 0;
    std::string collected;
    while (true) {
        size_t n = sizes[step++ % 6];
        // Every 11th step jumps to step × 7919 modulo the file size, for example 87109 at step 11,
        // moving backwards as well as forwards.
        if (step % 11 == 0) {
            // Backwards and forwards jumps restart the read-ahead.
            int32_t offset = static_cast<int32_t>(step * 7919 % content.size());
            ASSERT_EQ(PlainFileSeek(direct, offset, 0), 0);
            ASSERT_EQ(PlainFileSeek(threaded, offset, 0), 0);
            collected.clear();
        }
        // A request larger than the buffer becomes many 1-byte elements: 131073 reads as 70001 ×
        // 1. A request that fits, such as 65537, is one element of 65537 bytes.
        size_t size = n > a.size() ? 1 : n;
        size_t count = n > a.size() ? a.size() : 1;
        size_t ra = PlainFileRead(a.data(), size, count, direct);
        size_t rb = PlainFileRead(b.data(), size, count, threaded);
        ASSERT_EQ(ra, rb) << "step " << step;
        ASSERT_EQ(std::memcmp(a.data(), b.data(), ra * size), 0) << "step " << step;
        ASSERT_EQ(PlainFileTell(direct), PlainFileTell(threaded));
        ASSERT_EQ(PlainFileEof(direct), PlainFileEof(threaded));
        // The loop ends only when a read gets nothing and the end flag is set, so the last pass
        // tests the end in both modes.
        if (ra == 0 && PlainFileEof(direct)) break;
        // The occasional 1 ms pause lets the file-access thread run ahead, so some reads find the
        // read-ahead filled and some do not.
        if (step % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The walk must finish at the file size, 1048576.
    EXPECT_EQ(PlainFileTell(threaded), static_cast<int32_t>(content.size()));
    EXPECT_EQ(PlainFileClose(direct), 0);
    EXPECT_EQ(PlainFileClose(threaded), 0);
}

// A file that shrinks after it was opened: both modes report the bytes
// that were really read, not the bytes asked for.
TEST_F(PlainFiles, ShortReadsReportWhatWasRead) {
    zvfix::WriteFile("shrinks.bin", std::string(100, 's'));
    ZvFileHandle direct = PlainFileOpen("shrinks.bin", 0);
    ZvFileHandle threaded = PlainFileOpen("shrinks.bin", 1);
    ASSERT_NE(direct, 0);
    ASSERT_NE(threaded, 0);
    // The file is cut to 30 bytes after both opens and before any read, so each mode must stop at
    // 30 rather than return 100.
    ASSERT_EQ(truncate("shrinks.bin", 30), 0);
    char b[100];
    EXPECT_EQ(PlainFileRead(b, 1, 100, direct), 30u);
    EXPECT_EQ(PlainFileRead(b, 1, 100, threaded), 30u);
    EXPECT_EQ(PlainFileTell(threaded), 30);
    PlainFileClose(direct);
    PlainFileClose(threaded);
}

// The read-ahead is observed by changing the file under it: bytes taken from
// the buffer are the old ones, bytes read from the disk the new ones.
TEST_F(PlainFiles, ThreadServesReadsAtTheReadAheadStartFromItsBuffer) {
    std::string before(300000, 'o');
    zvfix::WriteFile("stream.bin", before);
    ZvFileHandle h = PlainFileOpen("stream.bin", 1);
    ASSERT_NE(h, 0);
    char b[1000];
    // The first read leaves the position at 1000, where the read-ahead starts.
    ASSERT_EQ(PlainFileRead(b, 1, 1000, h), 1000u);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The test polls for up to 10 s until the thread has filled the whole read-ahead buffer, so
    // the next read is sure to be served from it.
    while (FileThreadReadAheadFill(Data(h)) < FILE_READ_AHEAD_SIZE && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(FileThreadReadAheadFill(Data(h)), FILE_READ_AHEAD_SIZE);

    // The new content has the same length but different bytes, so the source of each byte shows in
    // its value.
    zvfix::WriteFile("stream.bin", std::string(300000, 'n'));
    ASSERT_EQ(PlainFileRead(b, 1, 500, h), 500u);
    EXPECT_EQ(std::string(b, 500), std::string(500, 'o'));
    // Serving 500 bytes from the buffer leaves exactly 500 fewer buffered.
    EXPECT_EQ(FileThreadReadAheadFill(Data(h)), FILE_READ_AHEAD_SIZE - 500);

    // Elsewhere: straight from the file, and the read-ahead restarts behind it.
    ASSERT_EQ(PlainFileSeek(h, 200000, 0), 0);
    ASSERT_EQ(PlainFileRead(b, 1, 500, h), 500u);
    // After the jump to 200000, the bytes are the new ones, so they came from the disk and not
    // from the old buffer.
    EXPECT_EQ(std::string(b, 500), std::string(500, 'n'));
    EXPECT_EQ(PlainFileClose(h), 0);
}

TEST_F(PlainFiles, ShiftJisNamesAndBothSeparators) {
    // On disk the names are UTF-8 ("データ/表.txt"); the library names them in Shift-JIS.
    mkdir("\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf", 0755);
    zvfix::WriteFile("\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf/\xe8\xa1\xa8.txt", std::string("hyou"));
    // 表 is 0x95 0x5C in Shift-JIS: its second byte is not a separator.
    for (const char* path : {"データ\\表.txt", "データ/表.txt", "./データ//表.txt"}) {
        ZvFileHandle h = PlainFileOpen(path, 0);
        ASSERT_NE(h, 0) << path;
        char b[8] = {};
        EXPECT_EQ(PlainFileRead(b, 1, 8, h), 4u);
        EXPECT_STREQ(b, "hyou");
        PlainFileClose(h);
    }
    // ZV_PATH_MAX characters plus the terminator do not fit a ZV_PATH_MAX buffer, so both the open
    // and the change of folder refuse the name.
    std::string tooLong(ZV_PATH_MAX, 'a');
    EXPECT_EQ(PlainFileOpen(tooLong.c_str(), 0), 0);
    EXPECT_EQ(PlainFileChDir(tooLong.c_str()), -1);
    // This changes the process's current folder, and the folder read back below is that one, given
    // as a full path.
    EXPECT_EQ(PlainFileChDir("データ"), 0);
    char current[ZV_PATH_MAX];
    ASSERT_EQ(PlainFileGetDir(current), 0);
    EXPECT_EQ(std::string(current), dir_.path() + "/データ");
    EXPECT_EQ(PlainFileChDir("missing"), -1);
}

TEST_F(PlainFiles, FindListsMatchesInOrder) {
    // With the time zone set to UTC, the local-time fields of LastWriteTime must equal the time
    // stamped on b.png.
    setenv("TZ", "UTC", 1);
    tzset();
    mkdir("img", 0755);
    zvfix::WriteFile("img/b.png", std::string(5, 'x'));
    zvfix::WriteFile("img/A.PNG", std::string(3, 'x'));
    zvfix::WriteFile("img/README", std::string(1, 'x'));
    zvfix::WriteFile("img/\xe7\xb5\xb5.png", std::string(2, 'x'));   // 絵.png
    // A folder whose name matches the pattern is listed as well, with DirFlag 1.
    mkdir("img/sub.png", 0755);
    struct timespec times[2] = {{981173106, 0}, {981173106, 0}};   // 2001-02-03 04:05:06
    utimensat(AT_FDCWD, "img/b.png", times, 0);

    FileFindData found;
    std::vector<std::string> names;
    // -1 is the failed search. On success, the first match is already in found.
    intptr_t find = PlainFindFirst("img/*.png", &found);
    ASSERT_NE(find, -1);
    do {
        names.push_back(found.Name);
        if (names.back() == "b.png") {
            EXPECT_EQ(found.Size, 5u);
            EXPECT_EQ(found.DirFlag, 0);
            EXPECT_EQ(found.LastWriteTime.Year, 2001);
            EXPECT_EQ(found.LastWriteTime.Mon, 2);
            EXPECT_EQ(found.LastWriteTime.Day, 3);
            EXPECT_EQ(found.LastWriteTime.Hour, 4);
            EXPECT_EQ(found.LastWriteTime.Min, 5);
            EXPECT_EQ(found.LastWriteTime.Sec, 6);
        }
        if (names.back() == "sub.png") {
            EXPECT_EQ(found.DirFlag, 1);
        }
    } while (PlainFindNext(find, &found) == 0);
    // Once the matches are exhausted, further calls keep returning -1.
    EXPECT_EQ(PlainFindNext(find, &found), -1);
    EXPECT_EQ(PlainFindClose(find), 0);
    // "A.PNG" matches "*.png" despite its case, and "README" does not match at all.
    EXPECT_EQ(names, (std::vector<std::string>{"A.PNG", "b.png", "sub.png", "絵.png"}));

    // A backslash separates the folder from the pattern, and "*" lists "." and ".." first.
    find = PlainFindFirst("img\\*", &found);
    ASSERT_NE(find, -1);
    EXPECT_STREQ(found.Name, ".");
    ASSERT_EQ(PlainFindNext(find, &found), 0);
    EXPECT_STREQ(found.Name, "..");
    PlainFindClose(find);

    // A pattern with no match and a folder that does not exist both fail with -1.
    EXPECT_EQ(PlainFindFirst("img/*.bmp", &found), -1);
    EXPECT_EQ(PlainFindFirst("nothere/*", &found), -1);
}

TEST(FullPath, ResolvesAgainstTheCurrentDirectory) {
    // A result of 0 means the path resolved and expected is checked; -1 means refused, and out is
    // not examined.
    struct Case {
        const char* path;
        const char* current;
        int result;
        const char* expected;
    } cases[] = {
        {"../A", "/X/Y", 0, "/X/A"},
        {"..\\A", "/X/Y", 0, "/X/A"},
        {"/W", "/X", 0, "/W"},
        {"\\W\\V", "/X", 0, "/W/V"},
        {"B", "/X/", 0, "/X/B"},
        {"./B/./C", "/X", 0, "/X/B/C"},
        {"..", "/", 0, "/"},
        {"../../..", "/X", 0, "/"},
        {"a//b", "/X", -1, ""},
        {"//a", "/X", -1, ""},
        {"B/", "/X", 0, "/X/B"},
        {"表\\A", "/X", 0, "/X/表/A"},   // 表 ends in the byte of '\'
    };
    for (const Case& c : cases) {
        char out[ZV_PATH_MAX] = {};
        // The third argument is the folder that relative paths are resolved against.
        EXPECT_EQ(ConvertFullPath(c.path, out, c.current), c.result) << c.path;
        if (c.result == 0) {
            EXPECT_STREQ(out, c.expected) << c.path;
        }
    }
    char out[ZV_PATH_MAX];
    // A null path yields the current folder itself.
    EXPECT_EQ(ConvertFullPath(nullptr, out, "/X/Y"), 0);
    EXPECT_STREQ(out, "/X/Y");
    // "/X/" plus ZV_PATH_MAX - 3 characters makes ZV_PATH_MAX characters, one byte too many with
    // the terminator, so the call refuses.
    std::string longName(ZV_PATH_MAX - 3, 'a');
    EXPECT_EQ(ConvertFullPath(longName.c_str(), out, "/X"), -1);
}

TEST(TemporaryFile, MadeInTheTemporaryDirectoryWithOrWithoutItsSlash) {
    zvtest::ScopedTempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // The test runs twice, with TMPDIR both without and with a trailing slash, and expects the
    // same shape of name from each.
    for (std::string tmp : {dir.path(), dir.path() + "/"}) {
        setenv("TMPDIR", tmp.c_str(), 1);
        char path[ZV_PATH_MAX];
        int fd = CreateTemporaryFile(path);
        ASSERT_GE(fd, 0);
        std::string made = path;
        EXPECT_EQ(made.rfind(dir.path() + "/tmp", 0), 0u) << made;
        // A trailing slash in TMPDIR must not double the separator.
        EXPECT_EQ(made.find("//"), std::string::npos) << made;
        EXPECT_EQ(write(fd, "abc", 3), 3);
        close(fd);
        EXPECT_EQ(zvtest::ReadWholeFile(made), "abc");
        unlink(made.c_str());
    }
    // A temporary folder that does not exist makes creation fail with -1.
    setenv("TMPDIR", "/nonexistent-folder-for-zv", 1);
    EXPECT_EQ(CreateTemporaryFile(nullptr), -1);
    // Clearing TMPDIR keeps the setting from reaching later tests.
    unsetenv("TMPDIR");
}

}  // namespace
