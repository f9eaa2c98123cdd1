// The log file's line format, and the allocator's block list and dump lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/alloc.h"
#include "core/log.h"
#include "platform/sockets_posix.h"
#include "platform/system_posix.h"
#include "zv_logged_folder.h"

namespace {
class LogFile : public zvtest::LoggedFolder {
protected:
    // The log with every time stamp replaced by "T:".
    std::string Stamped() { return std::regex_replace(Log(), std::regex("(^|\n)[0-9]+:"), "$1T:"); }
};
}  // namespace

TEST_F(LogFile, LineEndsStampsIndentAndOpenLines) {
    struct Step { int tabs; const char* text; } steps[] = {
        {0, "A\nB"},              // open line: the next text continues it
        {0, "C\n"},
        {2, "X\r\nY\nZ\n"},       // conversion stops at the first existing CRLF
        {-2, "end"},
    };
    for (const auto& s : steps) {
        for (int i = 0; i < s.tabs; ++i) ErrorLogTabAdd();
        for (int i = 0; i < -s.tabs; ++i) ErrorLogTabSub();
        EXPECT_EQ(ErrorLogAdd(s.text), -1);
    }
    EXPECT_EQ(Stamped(), "T:A\r\nBC\r\nT:\t\tX\r\nY\nZ\nT:end");
}

TEST_F(LogFile, IndentNeverGoesBelowZero) {
    ErrorLogTabSub();
    ErrorLogTabSub();
    EXPECT_EQ(GetLogIndentLevel(), 0);
    ErrorLogTabAdd();
    ErrorLogAdd("a\n");
    EXPECT_EQ(Stamped(), "T:\ta\r\n");
}

TEST_F(LogFile, FormattedAndLongTextsAndShiftJis) {
    EXPECT_EQ(ErrorLogFmtAdd("%d", 5), -1);
    std::string longText(300, 'q');
    ErrorLogAdd(longText.c_str());
    ErrorLogAdd("\n");
    ErrorLogAdd("ウインドウ\n");   // stored as Shift-JIS bytes
    std::string cut(2000, 'w');
    ErrorLogFmtAdd("%s", cut.c_str());
    std::string expect = "T:5\r\nT:" + longText + "\r\nT:\x83\x45\x83\x43\x83\x93\x83\x68\x83\x45\r\nT:" +
                         std::string(1023, 'w') + "\r\n";
    EXPECT_EQ(Stamped(), expect);
}

// The terminal's copy: the indent and the text in UTF-8, no time stamp, an
// open line continued; bytes with no UTF-8 form go out as they are. The
// text is spelled in Shift-JIS bytes, which a clang build would not make.
TEST_F(LogFile, EveryLineAlsoReachesStderrInUtf8) {
    testing::internal::CaptureStderr();
    ErrorLogTabAdd();
    ErrorLogAdd("\x83\x45\x83\x43\x83\x93\x83\x68\x83\x45\n\x82\xf0");   // "ウインドウ", a line end, "を"
    ErrorLogFmtAdd("%d", 5);
    ErrorLogAdd("\xFF\xFF\n");
    ErrorLogTabSub();
    ErrorLogAdd("end\n");
    EXPECT_TRUE(PlatformDebugOutputDrain(60000));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), u8"\tウインドウ\nを5\n\t\xFF\xFF\nend\n");
    EXPECT_EQ(Stamped(), "T:\t\x83\x45\x83\x43\x83\x93\x83\x68\x83\x45\r\n\x82\xf0" "5\r\nT:\t\xFF\xFF\r\nT:end\r\n");
}

// A stderr that takes nothing never holds the program up: a pipe whose
// reader has gone, a full pipe, a terminal nobody reads (a stalled ssh
// session). Every call returns, Log.txt keeps every line, and the program's
// handling of SIGPIPE is as it was; once stderr takes bytes again it gets
// whole lines in order, the count of those dropped said in a line of its
// own, and a line cut to fit the queue keeps its line end.
TEST_F(LogFile, StderrThatTakesNothingNeverHoldsTheProgramUp) {
    enum Kind { kReaderGone, kFullPipe, kTerminal };
    const struct Case {
        const char* name;
        Kind kind;
        int lines;
        size_t bytes;   // of each line, its line end included
    } cases[] = {
        {"reader gone", kReaderGone, 3, 6001},
        {"full pipe", kFullPipe, 40, 6001},
        {"terminal nobody reads", kTerminal, 3000, 60},
        {"a line longer than the queue", kFullPipe, 1, 100001},
    };
    const std::regex notice(u8"stderr に出せなかったログ ([0-9]+) 行を捨てました");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFileInitialize();
        int writeEnd = -1, readEnd = -1;
        const std::string filler(4096, 'f');
        std::string filled;
        if (c.kind == kTerminal) {
            readEnd = posix_openpt(O_RDWR | O_NOCTTY);
            ASSERT_GE(readEnd, 0);
            ASSERT_EQ(grantpt(readEnd), 0);
            ASSERT_EQ(unlockpt(readEnd), 0);
            writeEnd = open(ptsname(readEnd), O_RDWR | O_NOCTTY);
            ASSERT_GE(writeEnd, 0);
            termios raw;
            tcgetattr(writeEnd, &raw);
            cfmakeraw(&raw);   // the bytes as written, no line ends added
            tcsetattr(writeEnd, TCSANOW, &raw);
        } else {
            int pipeEnds[2];
            ASSERT_EQ(pipe(pipeEnds), 0);
            readEnd = pipeEnds[0];
            writeEnd = pipeEnds[1];
            if (c.kind == kReaderGone) {
                close(readEnd);
                readEnd = -1;
            } else {
                fcntl(writeEnd, F_SETFL, O_NONBLOCK);
                while (write(writeEnd, filler.data(), filler.size()) > 0) filled += filler;
                fcntl(writeEnd, F_SETFL, 0);  // a blind write would now wait for a reader
            }
        }
        // SIGPIPE as a program that leaves it alone has it: its default ends the process.
        struct sigaction defaultAction = {}, programAction, after;
        defaultAction.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &defaultAction, &programAction);
        sigset_t maskBefore, maskAfter, pending;
        pthread_sigmask(SIG_SETMASK, nullptr, &maskBefore);
        fflush(stderr);
        const int savedErr = dup(2);
        dup2(writeEnd, 2);
        close(writeEnd);
        std::string expected;
        for (int i = 0; i < c.lines; ++i) {
            char head[16];
            std::snprintf(head, sizeof head, "%06d", i);
            const std::string text = head + std::string(c.bytes - 7, 'x');
            ErrorLogAdd((text + "\n").c_str());
            expected += "T:" + text + "\r\n";
        }
        // Only now is stderr read, to its end.
        std::string received;
        std::thread reader([&] {
            char buffer[4096];
            for (ssize_t n; readEnd >= 0 && (n = read(readEnd, buffer, sizeof buffer)) > 0;)
                received.append(buffer, size_t(n));
        });
        EXPECT_TRUE(PlatformDebugOutputDrain(60000));
        dup2(savedErr, 2);
        close(savedErr);
        reader.join();
        if (readEnd >= 0) close(readEnd);
        pthread_sigmask(SIG_SETMASK, nullptr, &maskAfter);
        sigpending(&pending);
        sigaction(SIGPIPE, &programAction, &after);
        EXPECT_EQ(after.sa_handler, SIG_DFL);
        EXPECT_EQ(sigismember(&maskAfter, SIGPIPE), sigismember(&maskBefore, SIGPIPE));
        EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
        EXPECT_EQ(Stamped(), expected);
        if (c.kind == kReaderGone) continue;

        ASSERT_EQ(received.compare(0, filled.size(), filled), 0) << "the filler comes first";
        received.erase(0, filled.size());
        if (c.bytes > 64 * 1024) {
            EXPECT_EQ(received.size(), 32 * 1024u) << "cut to half the queue";
            EXPECT_EQ(received.substr(0, 6), "000000");
            EXPECT_EQ(received.back(), '\n');
            continue;
        }
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back(), '\n') << "whole lines";
        int shown = 0, droppedSaid = 0, last = -1;
        std::istringstream lines(received);
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            if (std::regex_search(line, m, notice)) {
                droppedSaid += std::stoi(m[1]);
                continue;
            }
            ASSERT_EQ(line.size(), c.bytes - 1) << "a whole line: " << line.substr(0, 40);
            const int i = std::stoi(line.substr(0, 6));
            EXPECT_GT(i, last) << "in order";
            last = i;
            ++shown;
        }
        EXPECT_GT(droppedSaid, 0) << "more than the queue holds";
        EXPECT_EQ(shown + droppedSaid, c.lines);
    }
}

// A program started with stderr closed: the library's own descriptors (a
// socket it listens on, what the libraries under it open as they start) stay
// above 2, the file the program opens first takes descriptor 2, and the log
// never writes into it. Checked in a copy of this test program started so.
TEST(LogStderr, ClosedAtStartIsNeverWritten) {
    if (const char* dir = getenv("ZV_TEST_CLOSED_STDERR_DIR")) {  // the copy
        int port = 0;
        const int listener = PlatformSocketListen(0, &port);
        ASSERT_GT(listener, 2);
        {
            const PlatformStdioHold hold;   // as the libraries under the platform layer start
            const int theirs = open("/dev/null", O_RDONLY);
            ASSERT_GT(theirs, 2);
            close(theirs);
        }
        ASSERT_EQ(open((std::string(dir) + "/taken.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        PlatformSocketClose(listener);
        g_Library.persistent.startupDirOnDisk = dir;
        LogFileInitialize();
        ErrorLogAdd("only in the log\n");
        return;
    }
    zvtest::ScopedTempDir dir;
    ASSERT_FALSE(dir.path().empty());
    // Everything the copy needs is made before the fork.
    const std::string env = "ZV_TEST_CLOSED_STDERR_DIR=" + dir.path();
    const std::string filter = "--gtest_filter=LogStderr.ClosedAtStartIsNeverWritten";
    const std::string output = dir.path() + "/output.txt";
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    envp.push_back(const_cast<char*>(env.c_str()));
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>("copy"), const_cast<char*>(filter.c_str()), nullptr};
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        close(out);
        close(2);
        execve("/proc/self/exe", argv, envp.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string said = zvtest::ReadWholeFile(output);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(zvtest::ReadWholeFile(dir.path() + "/taken.txt"), "");
    EXPECT_NE(zvtest::ReadWholeFile(dir.path() + "/Log.txt").find("only in the log\r\n"), std::string::npos);
}

TEST_F(LogFile, LogIsFoundAfterTheCurrentFolderChanges) {
    zvtest::ScopedTempDir elsewhere;
    ErrorLogAdd("still here\n");
    EXPECT_EQ(Stamped(), "T:still here\r\n");
}

TEST_F(LogFile, AllocatorDumpLines) {
    auto& sw = ZvAllocSettings();
    uint32_t countBefore = ZvAllocCount();
    auto* five = static_cast<unsigned char*>(ZvAlloc(5, "/some/long/path/to/graph_handle.cpp", 77));
    memcpy(five, "abc\0\x01", 5);
    auto* forty = static_cast<unsigned char*>(ZvAlloc(40, nullptr, 70000));
    for (int i = 0; i < 40; ++i) forty[i] = 'A' + i % 26;
    sw.watchSize = 1;     // sizes other than 0 are not watched
    ZvDumpAlloc();
    std::string log = Stamped();
    EXPECT_NE(log.find("T:\r\nT:Alloc memory dump\tsize:40(0.039kb)  file:  line:4464  ID:"), std::string::npos) << log;
    EXPECT_NE(log.find("data:<ABCDEFGHIJKLMNOP> [41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50]\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("\tsize:5(0.005kb)  file:raph_handle.cpp  line:77  ID:"), std::string::npos) << log;
    EXPECT_NE(log.find("data:<abc..> [61 62 63 00 01]\r\n"), std::string::npos);
    EXPECT_EQ(ZvAllocCount(), countBefore + 2);
    ZvFree(forty);
    ZvFree(five);
    sw.watchSize = 0;
    EXPECT_EQ(ZvFree(nullptr), 0);
    EXPECT_EQ(ZvAllocCount(), countBefore);
}

TEST_F(LogFile, WatchedSizeZeroLogsAllocAndFree) {
    void* block = ZvAlloc(0, "z.cpp", 1);
    ZvFree(block);
    std::string log = Stamped();
    EXPECT_NE(log.find("T:mem alloc  \tsize:0(0.000kb)  file:z.cpp  line:1  ID:"), std::string::npos) << log;
    EXPECT_NE(log.find("data:<> ]\r\nT:mem free  \tsize:0"), std::string::npos) << log;
}

TEST_F(LogFile, EmptyListDumpsZeroTotals) {
    ASSERT_EQ(ZvAllocCount(), 0u);
    ZvDumpAlloc();
    EXPECT_EQ(Stamped(), "T:\r\nT:Alloc memory dump\tTotal size:0(0.000kb)  Alloc num:0\r\nT:\r\n");
}

// A stray write over a header is reported, and the report shows only bytes
// that lie inside the block, whichever copy of the size was hit.
TEST_F(LogFile, DamagedHeaderIsReportedWithinItsBlockAndHugeSizesRefused) {
    struct Case {
        const char* name;
        bool hitGuard;        // the guard copy's size rather than the header's
        uint32_t strayValue;
    } cases[] = {
        {"header size one too large", false, 9},
        {"header size huge", false, 0x7FFFFFFF},
        {"guard size one too large", true, 9},
        {"header size smaller", false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* block = static_cast<char*>(ZvAlloc(8, "d.cpp", 3));
        memcpy(block, "ABCDEFGH", 8);
        EXPECT_EQ(ZvCheckAllAlloc(), 0);
        auto* header = reinterpret_cast<ZvAllocHeader*>(block - sizeof(ZvAllocHeader));
        uint32_t* size = c.hitGuard ? reinterpret_cast<uint32_t*>(header->guard + offsetof(ZvAllocHeader, size))
                                    : &header->size;
        const uint32_t saved = *size;
        const size_t logBefore = Log().size();
        *size = c.hitGuard ? ~c.strayValue : c.strayValue;   // the guard holds the inverse
        EXPECT_EQ(ZvCheckAllAlloc(), -1);
        const std::string report = Log().substr(logBefore);
        EXPECT_NE(report.find("以下のメモリ確保情報が破損しました"), std::string::npos);
        const std::string shown = c.strayValue < 8 ? "data:<ABC> [41 42 43]" : "data:<ABCDEFGH> [41 42 43 44 45 46 47 48]";
        EXPECT_NE(report.find(shown + "\r\n"), std::string::npos) << report;
        *size = saved;
        EXPECT_EQ(ZvFree(block), 1);
    }

    uint32_t before = ZvAllocCount();
    EXPECT_EQ(ZvAlloc(SIZE_MAX - 8, "big.cpp", 1), nullptr);
    EXPECT_EQ(ZvAlloc(UINT32_MAX, "big.cpp", 1), nullptr);
    EXPECT_EQ(ZvAllocCount(), before);
}

// A free acts only on a header it can trust: a block freed twice, a size
// overwritten on a large or a small block, a header copied over from the
// next block (it matches its guard copy, but the list does not lead to it),
// a large block's length record (in front of its header, with a check of
// its own) overwritten, a name left without its zero byte, or the header,
// its guard copy and the block after them filled with one byte value (an
// overrun from the block before). The free is reported as damage and fails,
// the report's line shows no more than the name's own bytes and ends where
// it should, no address is handed out twice, blocks made and freed beside
// the damaged one leave its damage as it is, the list still walks to its
// end, and the block frees once mended.
TEST_F(LogFile, FreeLeavesADamagedOrFreedBlockAlone) {
    constexpr size_t kMiB = size_t(1) << 20;
    enum Hit { FreedBefore, Size, CopiedHeader, Length, LengthAndCheck, Name, Filled };
    struct Case {
        const char* name;
        size_t size;
        Hit hit;
        size_t value;      // written over the size, the length record, the name or the whole header
        int checkAfter;    // ZvCheckAllAlloc once the free was refused
    } cases[] = {
        {"large block freed twice", kMiB, FreedBefore, 0, 0},
        {"small block freed twice", 100, FreedBefore, 0, 0},
        {"large block's size to 100", kMiB, Size, 100, -1},
        {"small block's size to 1 MiB", 100, Size, kMiB, -1},
        {"next block's header copied over", 100, CopiedHeader, 0, -1},
        {"length record to 100 MiB", kMiB, Length, 100 * kMiB, 0},
        {"length record to 4 KiB", kMiB, Length, 4096, 0},
        {"length record a page longer", kMiB, Length, kMiB + 2 * 4096, 0},
        {"length record and its check to 100 MiB", kMiB, LengthAndCheck, 100 * kMiB, 0},
        {"name without its zero byte", 100, Name, 'N', -1},
        {"small block and its header filled with 0x41", 8, Filled, 0x41, -1},
        {"large block and its header filled with 0x41", kMiB, Filled, 0x41, -1},
    };
    const uint32_t countBefore = ZvAllocCount();
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++line;
        auto* block = static_cast<char*>(ZvAlloc(c.size, "damage.cpp", line));
        memcpy(block, "ABCD", 4);
        auto* header = reinterpret_cast<ZvAllocHeader*>(block - sizeof(ZvAllocHeader));
        auto* length = reinterpret_cast<size_t*>(header) - 2;   // bytes, then ~bytes
        ZvAllocHeader saved = *header;
        size_t savedLength[2] = {};
        void* next = nullptr;
        const size_t logBefore = Log().size();
        switch (c.hit) {
            case FreedBefore: ASSERT_EQ(ZvFree(block), 1); break;
            case Size: header->size = uint32_t(c.value); break;
            case CopiedHeader:
                next = ZvAlloc(c.size, "damage.cpp", line);
                saved = *header;
                memcpy(header, static_cast<char*>(next) - sizeof(ZvAllocHeader), sizeof *header);
                break;
            case Length:
            case LengthAndCheck:
                memcpy(savedLength, length, sizeof savedLength);
                length[0] = c.value;
                if (c.hit == LengthAndCheck) length[1] = ~c.value;
                break;
            case Name: memset(header->name, int(c.value), sizeof header->name); break;
            case Filled:
                memset(header, int(c.value), sizeof *header);
                memset(block, int(c.value), c.size);
                break;
        }

        EXPECT_EQ(ZvFree(block), 0);
        const std::string report = Log().substr(logBefore);
        const size_t at = report.find("以下のメモリ確保情報が破損しました\tsize:" + std::to_string(header->size) + "(");
        ASSERT_NE(at, std::string::npos) << report;
        const std::string file =
            c.hit == Name || c.hit == Filled ? std::string(sizeof header->name, char(c.value)) : "damage.cpp";
        const int shownLine = c.hit == Filled ? header->line : line;
        const std::string fileAndLine = "  file:" + file + "  line:" + std::to_string(shownLine) + "  ID:";
        EXPECT_NE(report.find(fileAndLine, at), std::string::npos) << report;
        const size_t end = report.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << report;
        EXPECT_EQ(report[end - 1], ']') << report;
        // Both copies of the size were hit: no byte of the block is shown.
        const std::string noBytes = "  data:<> ]";
        if (c.hit == Filled) {
            EXPECT_EQ(report.substr(end - noBytes.size(), noBytes.size()), noBytes) << report;
        }
        void* again[] = {ZvAlloc(c.size, "again.cpp", 1), ZvAlloc(c.size, "again.cpp", 2)};
        EXPECT_NE(again[0], again[1]);
        if (c.hit != FreedBefore) {
            EXPECT_NE(again[0], block);
            EXPECT_NE(again[1], block);
        }
        for (void* b : again) EXPECT_EQ(ZvFree(b), 1);
        ZvDumpAlloc();
        EXPECT_EQ(ZvCheckAllAlloc(), c.checkAfter);

        switch (c.hit) {
            case FreedBefore: continue;
            case Size: header->size = saved.size; break;
            case CopiedHeader:
            case Name:
            case Filled: *header = saved; break;   // its links have not moved since
            case Length:
            case LengthAndCheck: memcpy(length, savedLength, sizeof savedLength); break;
        }
        EXPECT_EQ(ZvFree(block), 1);
        if (next != nullptr) {
            EXPECT_EQ(ZvFree(next), 1);
        }
    }
    EXPECT_EQ(ZvAllocCount(), countBefore);
}

// An overrun of a live block by 128 bytes reaches the header of the block
// after it, kept for reuse: with a uniform fill, or with pointers into the
// live block (an array of pointers written one row too far). The allocations
// of that size after it report the damage and take fresh blocks: none
// follows the written link, hands out memory inside the live block, or
// writes a header there. Only the kept rung's list is dropped, so the
// overrun block is lost, never reused. The rows write the bytes such an
// overrun leaves in the kept header rather than overrunning for real, so
// that they run alike under AddressSanitizer.
TEST_F(LogFile, KeptBlockIsCheckedBeforeItsLinkIsFollowed) {
    enum Fill { Bytes, PointersIntoLive };
    struct Case {
        const char* name;
        Fill fill;
    } cases[] = {
        {"overrun with 0x41", Bytes},
        {"overrun with pointers into the live block", PointersIntoLive},
    };
    // The dropped blocks stay reachable (in memory no destructor frees), so
    // a leak checker does not count them.
    [[maybe_unused]] static void* dropped[sizeof cases / sizeof cases[0]];
    int row = 0;
    constexpr size_t kSize = 112;
    const uint32_t countBefore = ZvAllocCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvReleaseKeptBlocks();
        auto* live = static_cast<char*>(ZvAlloc(kSize, "live.cpp", 1));
        auto* kept = static_cast<char*>(ZvAlloc(kSize, "kept.cpp", 2));
        std::memset(live, 'L', kSize);
        ASSERT_EQ(ZvFree(kept), 1);
        ASSERT_GT(ZvKeptBytes(), 0u);
        dropped[row++] = kept - sizeof(ZvAllocHeader);

        auto* header = reinterpret_cast<ZvAllocHeader*>(kept - sizeof(ZvAllocHeader));
        if (c.fill == Bytes) {
            std::memset(header, 0x41, sizeof *header);
        } else {
            char* into = live + 16;
            for (size_t at = 0; at + sizeof into <= sizeof *header; at += sizeof into)
                std::memcpy(reinterpret_cast<char*>(header) + at, &into, sizeof into);
        }
        const size_t logBefore = Log().size();
        char* again[] = {static_cast<char*>(ZvAlloc(kSize, "again.cpp", 1)),
                         static_cast<char*>(ZvAlloc(kSize, "again.cpp", 2))};
        EXPECT_NE(Log().find("以下のメモリ確保情報が破損しました", logBefore), std::string::npos);
        for (char* b : again) {
            ASSERT_NE(b, nullptr);
            EXPECT_NE(b, kept);
            const bool overlapsLive = b + kSize > live - ptrdiff_t(sizeof(ZvAllocHeader)) && b < live + kSize;
            EXPECT_FALSE(overlapsLive);
            std::memset(b, 'A', kSize);
        }
        EXPECT_EQ(std::string(live, kSize), std::string(kSize, 'L'));
        EXPECT_EQ(ZvKeptBytes(), 0u) << "the damaged rung's list is dropped";
        EXPECT_EQ(ZvCheckAllAlloc(), 0);
        for (char* b : again) EXPECT_EQ(ZvFree(b), 1);
        EXPECT_EQ(ZvFree(live), 1);
        ZvReleaseKeptBlocks();
    }
    EXPECT_EQ(ZvAllocCount(), countBefore);
}

// A live block's next link, damaged (the one header field a stray write hit),
// is reported under that block, not under the healthy one it should lead to:
// by the free of its newer neighbour, which is refused, and by the next
// allocation, which must rewrite it and says so first.
TEST_F(LogFile, DamagedNextLinkIsNamedUnderItsOwnBlock) {
    enum Then { FreeTheNewer, AllocateAfter };
    struct Case {
        const char* name;
        Then then;
    } cases[] = {
        {"the newer neighbour freed", FreeTheNewer},
        {"an allocation after the newest block", AllocateAfter},
    };
    const uint32_t countBefore = ZvAllocCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* older = ZvAlloc(24, "older.cpp", 1);
        void* newer = c.then == FreeTheNewer ? ZvAlloc(24, "newer.cpp", 2) : nullptr;
        auto* damaged = reinterpret_cast<ZvAllocHeader*>(static_cast<char*>(older) - sizeof(ZvAllocHeader));
        ZvAllocHeader* const link = damaged->next;
        damaged->next = reinterpret_cast<ZvAllocHeader*>(uintptr_t(0x4141414141414141));
        const size_t logBefore = Log().size();
        if (c.then == FreeTheNewer) {
            EXPECT_EQ(ZvFree(newer), 0);
        } else {
            newer = ZvAlloc(24, "newer.cpp", 2);
            ASSERT_NE(newer, nullptr);
        }
        const std::string report = Log().substr(logBefore);
        EXPECT_NE(report.find("以下のメモリ確保情報が破損しました\tsize:24(0.023kb)  file:older.cpp  line:1  ID:"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("file:newer.cpp"), std::string::npos) << report;
        if (c.then == FreeTheNewer) damaged->next = link;
        EXPECT_EQ(ZvCheckAllAlloc(), 0);
        EXPECT_EQ(ZvFree(newer), 1);
        EXPECT_EQ(ZvFree(older), 1);
    }
    EXPECT_EQ(ZvAllocCount(), countBefore);
}
