// Files of 2 GiB or more refused with their size, by the file layer and by
// the public loads in a started library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "archive_fixture.h"
#include "core/file/file_plain.h"
#include "zv_logged_folder.h"
#include "zv_started_library.h"

namespace {

// A file of `size` bytes that takes no room on the disk.
void MakeSparseFile(const std::string& path, uint64_t size) {
    zvfix::WriteFile(path, std::string());
    ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0);
}

std::string RefusedLine(uint64_t size, const std::string& path) {
    return "ファイルのサイズが 2GB 以上のため開けません(" + std::to_string(size) + " byte)：" + path;
}

// The largest file positions can reach opens; one byte more and beyond are
// refused at open, in both modes, with a log line that gives the size.
using LargeFiles = zvtest::LoggedFolder;

TEST_F(LargeFiles, FileLayerRefusesTwoGiBAndMoreSayingSo) {
    constexpr uint64_t kGiB = uint64_t(1) << 30;
    struct Case {
        uint64_t size;
        bool opens;
    } cases[] = {{2 * kGiB - 1, true}, {2 * kGiB, false}, {3 * kGiB, false}};
    for (const Case& c : cases) {
        MakeSparseFile("big.bin", c.size);
        for (int thread = 0; thread < 2; ++thread) {
            SCOPED_TRACE(testing::Message() << c.size << " bytes, thread mode " << thread);
            const size_t logBefore = Log().size();
            ZvFileHandle h = PlainFileOpen("big.bin", thread);
            const std::string log = Log().substr(logBefore);
            if (c.opens) {
                ASSERT_NE(h, 0);
                EXPECT_EQ(PlainFileSeek(h, -1, 2), 0);
                char last = 1;
                EXPECT_EQ(PlainFileRead(&last, 1, 1, h), 1u);
                EXPECT_EQ(last, 0);
                EXPECT_EQ(PlainFileTell(h), INT32_MAX);
                EXPECT_EQ(PlainFileClose(h), 0);
                EXPECT_EQ(log, "");
            } else {
                EXPECT_EQ(h, 0);
                EXPECT_NE(log.find(RefusedLine(c.size, "big.bin")), std::string::npos) << log;
                EXPECT_EQ(log.find("ファイルのオープンに失敗しました"), std::string::npos) << log;
            }
        }
    }
}

class PublicLoads : public zvtest::StartedLibrary {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartedLibrary::SetUp());
        SetUseZVArchiveFlag(1);
        SetZVArchiveExtension("tpx");
        SetZVArchiveKeyString("kor3vq");
    }
};

TEST_F(PublicLoads, FilesOfTwoGiBOrMoreAreRefusedWithTheirSize) {
    struct Case {
        const char* name;
        std::function<int(const char*)> load;
    } cases[] = {
        {"big.bmp", [](const char* f) { return LoadGraph(f); }},
        {"big.wav", [](const char* f) { return LoadSoundMem(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSparseFile(c.name, uint64_t(5) << 29);
        const size_t logBefore = Log().size();
        EXPECT_EQ(c.load(c.name), -1);
        const std::string log = Log().substr(logBefore);
        EXPECT_NE(log.find(RefusedLine(uint64_t(5) << 29, c.name)), std::string::npos) << log;
    }
}

}  // namespace
