// Public loads through the file layer in a started library: a file of 2 GiB
// or more refused with its size, the archive look-ups of a picture load
// (with its "_a" companion) counted from a folder four levels deep, and the
// reads of a JPEG load counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../graphics/image_fixtures.h"
#include "archive_fixture.h"
#include "core/file/file_plain.h"
#include "zv_counted_opens.h"
#include "zv_logged_folder.h"
#include "zv_started_library.h"

namespace {

namespace fs = std::filesystem;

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

    // The log LoadGraph writes for a picture file it must refuse.
    std::string LogOfRefusedLoad(const char* name, const imgfix::Bytes& file) {
        imgfix::WriteFile(name, file);
        const size_t logBefore = Log().size();
        EXPECT_EQ(LoadGraph(name), -1);
        return Log().substr(logBefore);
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

// A named pipe that no one writes, under each name a load takes: every load
// refuses it at once saying why, and none opens it in a way that would wait
// for a writer. Plain and archive-table file opens, direct and threaded, and
// a pipe standing where an archive of the picture's folder would be.
TEST_F(PublicLoads, NamedPipesAreRefusedWithoutWaiting) {
    const auto sound = [](int dataType) {
        return [dataType](const char* f) {
            SetCreateSoundDataType(dataType);
            const int handle = LoadSoundMem(f);
            SetCreateSoundDataType(0);
            return handle;
        };
    };
    const auto fileOpen = [](int useThread) {
        return [useThread](const char* f) {
            const ZvFileHandle h = FileOpen(f, useThread);
            if (h != 0) FileClose(h);
            return h == 0 ? -1 : 0;
        };
    };
    struct Case {
        const char* name;
        const char* pipe;
        std::function<int(const char*)> load;
        const char* loaded;   // the name loaded, when not the pipe's
    } cases[] = {
        {"LoadGraph", "pipe.png", [](const char* f) { return LoadGraph(f); }, nullptr},
        {"LoadGraph of a movie name", "pipe.mpg", [](const char* f) { return LoadGraph(f); }, nullptr},
        {"LoadDivGraph", "pipe.bmp",
         [](const char* f) {
             int handles[2];
             return LoadDivGraph(f, 2, 2, 1, 1, 1, handles);
         },
         nullptr},
        {"LoadSoundMem, data type 0", "pipe.wav", sound(0), nullptr},
        {"LoadSoundMem, data type 1", "pipe.wav", sound(1), nullptr},
        {"LoadSoundMem, data type 2", "pipe.ogg", sound(2), nullptr},
        {"LoadSoundMem, data type 3", "pipe.mp3", sound(3), nullptr},
        {"file open, direct", "pipe.bin", fileOpen(0), nullptr},
        {"file open, with its thread", "pipe.bin", fileOpen(1), nullptr},
        {"plain file open, direct", "pipe.bin", [](const char* f) { return PlainFileOpen(f, 0) == 0 ? -1 : 0; },
         nullptr},
        {"plain file open, with its thread", "pipe.bin",
         [](const char* f) { return PlainFileOpen(f, 1) == 0 ? -1 : 0; }, nullptr},
        {"a pipe named as the folder's archive", "pipes.tpx", [](const char* f) { return LoadGraph(f); },
         "pipes/pic.bmp"},
    };
    zvtest::CountedOpens::failWaitingPipeOpens = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(c.pipe);
        ASSERT_EQ(mkfifo(c.pipe, 0644), 0);
        zvtest::CountedOpens::waitingPipeOpens = 0;
        const size_t logBefore = Log().size();
        EXPECT_EQ(c.load(c.loaded ? c.loaded : c.pipe), -1);
        EXPECT_EQ(zvtest::CountedOpens::waitingPipeOpens, 0);
        const std::string log = Log().substr(logBefore);
        // The archive layer names the pipe by its full path.
        const size_t line = log.find("通常のファイルではないため開けません：");
        ASSERT_NE(line, std::string::npos) << log;
        const std::string named = log.substr(line, log.find_first_of("\r\n", line) - line);
        EXPECT_EQ(named.substr(named.size() - std::strlen(c.pipe)), c.pipe) << log;
    }
    zvtest::CountedOpens::failWaitingPipeOpens = false;
}

// A few bytes stating a huge picture, on the straight road (JPEG) and the
// loader chain's (BMP): refused, the log naming the file's size and the
// pixels it states.
TEST_F(PublicLoads, TinyFilesStatingHugePicturesAreRefusedNamingBothSizes) {
    imgfix::JpegSpec jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.components = 1;
    jpeg.pixels.assign(16 * 16, 0x80);
    imgfix::BmpSpec bmp;
    bmp.width = bmp.height = 6000;
    bmp.bits = 8;
    bmp.compression = 1;
    bmp.palette.assign(256, 0x808080);
    bmp.data = imgfix::FlatRleData(16, 16, false);
    struct Case {
        const char* name;
        imgfix::Bytes file;
        const char* format;
    } cases[] = {
        {"tiny.jpg", imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 6000, 6000), "JPEG"},
        {"tiny.bmp", imgfix::MakeBmp(bmp), "RLE8 BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = LogOfRefusedLoad(c.name, c.file);
        const std::string line = std::string(c.format) + " のファイル(" + std::to_string(c.file.size()) +
                                 " byte)は記された 6000x6000 ピクセルの画像を持ちきれないため読み込みません";
        EXPECT_NE(log.find(line), std::string::npos) << log;
    }
}

// Whole pictures that state more pixels than a load may take, on the
// straight road and the loader chain's (the BMP's data are never read):
// refused, the log naming the size they state once and the file that failed.
TEST_F(PublicLoads, PicturesStatingMoreThanTheBoundAreRefusedNamingTheirSize) {
    imgfix::JpegSpec jpeg;
    jpeg.width = jpeg.height = 16;
    jpeg.pixels.assign(16 * 16 * 3, 0x80);
    imgfix::BmpSpec bmp;
    bmp.width = 65535;
    bmp.height = -2731;
    bmp.data.assign(64, 0);
    struct Case {
        const char* name;
        imgfix::Bytes file;
        const char* line;
    } cases[] = {
        {"zeros.png", imgfix::PngOfZeros(20000, 20000), "PNG の画像は記された 20000x20000 ピクセル"},
        {"padded.jpg", imgfix::JpegPaddedTo(imgfix::JpegStating(imgfix::MakeJpeg(jpeg), 14000, 14000), 640 << 10),
         "JPEG の画像は記された 14000x14000 ピクセル"},
        {"wide.bmp", imgfix::MakeBmp(bmp), "BMP の画像は記された 65535x2731 ピクセル"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = LogOfRefusedLoad(c.name, c.file);
        const size_t line = log.find(std::string(c.line) + "が大きすぎるため読み込みません");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_EQ(log.find(c.line, line + 1), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("ロードに失敗しました：") + c.name), std::string::npos) << log;
    }
}

// A picture four folders down, with or without its "_a" companion, as a BMP
// (the ordinary road) or a PNG (read straight into the graph, which looks for
// the companion first and leaves a picture with one to the ordinary road),
// and in an archive made of its second folder. Each folder on the path is
// tried as an archive once per load and the current folder read once, for
// the picture, its companion and the graph's record of where it came from.
TEST_F(PublicLoads, PictureLoadLooksForArchivesOncePerFolder) {
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    const int currentFolders = int(std::count(current, current + strlen(current), '/'));
    imgfix::BmpSpec bmp;
    bmp.width = bmp.height = 2;
    bmp.data.assign(16, 0x7F);   // two rows of two pixels, each padded to 8 bytes
    const imgfix::Bytes bmpFile = imgfix::MakeBmp(bmp);
    const imgfix::Bytes pngFile = imgfix::MakeRgbPng(2, 2, std::vector<uint32_t>(4, 0xFF7F7F7Fu), false);

    struct Case {
        const char* name;
        const char* picture;
        bool companion;
        bool archived;     // a/b packed into a/b.tpx
        int opens;         // beyond the current folder's own folders
    } cases[] = {
        // a, b, c and d tried, then the picture and its companion opened
        {"BMP", "pic.bmp", false, false, 4 + 2},
        {"PNG", "pic.png", false, false, 4 + 2},
        // both opened again by the ordinary road
        {"PNG with a companion", "pic.png", true, false, 4 + 4},
        // a and b tried, b's archive found and both read from it
        {"PNG with a companion, archived", "pic.png", true, true, 2},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = "r" + std::to_string(round++);
        const std::string folder = top + "/a/b/c/d/";
        const imgfix::Bytes& file = std::strstr(c.picture, ".png") ? pngFile : bmpFile;
        fs::create_directories(folder);
        imgfix::WriteFile(folder + c.picture, file);
        if (c.companion) imgfix::WriteFile(folder + "pic_a" + std::strchr(c.picture, '.'), file);
        if (c.archived) {
            ASSERT_EQ(zvfix::RunPacker(top + "/a/b", top + "/a/b.tpx", "--key kor3vq"), 0);
            fs::remove_all(top + "/a/b");
        }
        zvtest::CountedOpens::opens = zvtest::CountedOpens::getcwds = 0;
        const int graph = LoadGraph((folder + c.picture).c_str());
        EXPECT_EQ(zvtest::CountedOpens::opens, currentFolders + 1 + c.opens);
        EXPECT_EQ(zvtest::CountedOpens::getcwds, 1);
        ASSERT_GE(graph, 0);
        int w = 0, h = 0;
        EXPECT_EQ(GetGraphSize(graph, &w, &h), 0);
        EXPECT_EQ(w, 2);
        DeleteGraph(graph);
    }
}

// A JPEG is read a buffer at a time, the start-of-image check reading the
// first: a small file in one read, a larger one in its two buffers.
TEST_F(PublicLoads, JpegLoadReadsTheStartOfTheFileOnce) {
    struct Case {
        int size;        // pixels a side, of noise that keeps the file large
        int reads;
    } cases[] = {{8, 1}, {96, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        imgfix::JpegSpec jpeg;
        jpeg.width = jpeg.height = c.size;
        jpeg.quality = 95;
        uint32_t noise = 7;
        for (int i = 0; i < c.size * c.size * 3; ++i) {
            noise = noise * 1103515245 + 12345;
            jpeg.pixels.push_back(uint8_t(noise >> 24));
        }
        const imgfix::Bytes file = imgfix::MakeJpeg(jpeg);
        // The larger file takes its first, short read and one buffer more.
        if (c.reads == 2) {
            ASSERT_GT(file.size(), 4096u);
            ASSERT_LT(file.size(), 64u * 1024);
        }
        imgfix::WriteFile("photo.jpg", file);
        zvtest::CountedOpens::reads = 0;
        const int graph = LoadGraph("photo.jpg");
        EXPECT_EQ(zvtest::CountedOpens::reads, c.reads);
        ASSERT_GE(graph, 0);
        DeleteGraph(graph);
    }
}

}  // namespace
