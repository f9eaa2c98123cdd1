// Archive-aware file access: trees packed by zvpack read back through the
// file-access table, which archive a path belongs to, the last hit, the
// settings, the open-file limit, handles, and switching the table.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "core/file/archive_files.h"
#include "core/file/file_access.h"
#include "zv_logged_folder.h"
#include "zv_test_support.h"

namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;   // UTF-8 path on disk -> content

// Tests file access that can read from archives. The fixture starts the archive manager with
// archive use on, the built-in file-access table, extension "tpx" and the key that Pack passes by
// default. Pack builds a source tree, runs the zvpack packer on it and deletes the tree, so every
// read must come from the archive. ReadThroughTable reads a whole file through FileOpen, FileRead,
// FileEof and FileClose. The tests cover path spelling, which archive answers for a path, the
// remembered last hit, extension and key settings, the open-file limit, bad handles, the stream
// table and switching tables.
void MakeTree(const std::string& root, const Tree& tree) {
    fs::create_directories(root);
    for (const auto& [path, content] : tree) {
        fs::create_directories(fs::path(root + "/" + path).parent_path());
        zvfix::WriteFile(root + "/" + path, content);
    }
}

// Whole file through the table, in odd-sized pieces of element size 1.
std::string ReadThroughTable(const char* path) {
    // FileOpen returns 0 on failure, so a missing file gives a string that can never be real
    // content.
    ZvFileHandle h = FileOpen(path, 0);
    if (h == 0) return "<missing>";
    std::string out;
    char buffer[777];
    // Cycling through the sizes 1, 13, 777 and 500 makes reads start and end at varied offsets.
    // None is larger than the 777-byte buffer.
    size_t pieces[] = {1, 13, 777, 500};
    for (int i = 0;; ++i) {
        size_t n = FileRead(buffer, 1, pieces[i % 4], h);
        // A read of zero ends the loop. For an empty file the first read already returns 0.
        if (n == 0) break;
        out.append(buffer, n);
    }
    // After reading to the end, Eof must report nonzero for every file, the empty one included.
    EXPECT_NE(FileEof(h), 0) << path;
    FileClose(h);
    return out;
}

class ArchiveFiles : public zvtest::LoggedFolder {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(LoggedFolder::SetUp());
        // Order matters: archives are turned on before a null table picks the built-in set, and
        // the extension and key match Pack's defaults.
        InitializeZVArchiveManager();
        SetUseZVArchiveFlagImpl(1);
        SetFileAccessFunctions(nullptr);
        SetZVArchiveExtensionImpl("tpx");
        SetZVArchiveKeyStringImpl("kor3vq");
    }
    // Terminating here keeps one test's open archives out of the next.
    void TearDown() override { TerminateZVArchiveManager(); }

    // Packs tree into name.tpx beside the current directory's name/ (which
    // is not made, so every read must come from the archive).
    void Pack(const std::string& name, const Tree& tree, const std::string& options = "--key kor3vq") {
        std::string source = "src-" + name;
        // Clears any source tree left from an earlier Pack under the same name.
        fs::remove_all(source);
        MakeTree(source, tree);
        ASSERT_EQ(zvfix::RunPacker(source, name + ".tpx", options), 0);
        fs::remove_all(source);
    }
};

TEST_F(ArchiveFiles, PackedTreesReadBackByteIdentical) {
    std::string random(50000, 0);
    uint32_t x = 99;
    // High bytes of a linear congruential sequence, meant to resist compression in the size check
    // at the end.
    for (char& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
    const Tree tree = {
        {"img/a.png", zvfix::SampleData(100000, 1)},
        {"img/\xe8\xa1\xa8.dat", "hyou"},   // 表.dat: the second Shift-JIS byte is that of '\'
        {"snd/bgm/track.mp3", random},
        {"README", "read me"},
        {"empty.bin", ""},
        {"a/b/c/d.txt", zvfix::SampleData(3000, 2)},
    };
    // Backslashes, upper case, "./", a doubled separator and ".." all reach the same entry as the
    // plain path.
    const struct {
        const char* path;
        std::string expected;
    } reads[] = {
        {"data/img/a.png", tree.at("img/a.png")},
        {"DATA\\IMG\\A.PNG", tree.at("img/a.png")},
        {"data/img/表.dat", "hyou"},
        {"./data/snd/bgm/track.mp3", random},
        {"data/README", "read me"},
        {"data/empty.bin", ""},
        {"data//a/b/c/../c/d.txt", tree.at("a/b/c/d.txt")},
        {"data/img/missing.png", "<missing>"},
    };
    uintmax_t sizes[2];
    for (int store = 0; store < 2; ++store) {
        SCOPED_TRACE(store ? "stored" : "compressed");
        // Restarting the manager drops what it held of the previous round's data.tpx before that
        // file is overwritten.
        TerminateZVArchiveManager();
        InitializeZVArchiveManager();
        Pack("data", tree, store ? "--key kor3vq --store" : "--key kor3vq");
        sizes[store] = fs::file_size("data.tpx");
        for (const auto& r : reads) EXPECT_EQ(ReadThroughTable(r.path), r.expected) << r.path;

        FileFindData found;
        std::vector<std::string> names;
        // FindFirst returns -1 on failure. The archive listing starts with "." and "..", then the
        // entries in the order listed.
        intptr_t find = GetFileAccessFunctions()->FindFirst("data/img/*", &found);
        ASSERT_NE(find, -1);
        do names.push_back(found.Name);
        while (GetFileAccessFunctions()->FindNext(find, &found) == 0);
        GetFileAccessFunctions()->FindClose(find);
        EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.png", "表.dat"}));
    }
    // The compressed archive must be more than 50000 bytes smaller than the stored one.
    EXPECT_LT(sizes[0], sizes[1] - 50000) << "compression pays on the text-like file";
}

TEST_F(ArchiveFiles, TheArchiveOfAFolderDecidesForEverythingUnderIt) {
    // Without an archive the plain file is read.
    MakeTree("data", {{"x.txt", "plain x"}, {"only-plain.txt", "p"}});
    // There is no data.tpx yet, so the plain file is read.
    EXPECT_EQ(ReadThroughTable("data/x.txt"), "plain x");
    // With one, the archive answers, and a file it lacks is missing.
    Pack("data", {{"x.txt", "archived x"}});
    EXPECT_EQ(ReadThroughTable("data/x.txt"), "archived x");
    // Once data.tpx exists it hides every plain file under data/, even one the archive lacks.
    EXPECT_EQ(ReadThroughTable("data/only-plain.txt"), "<missing>");
    // The file name itself is never taken for a folder with an archive.
    EXPECT_EQ(ReadThroughTable("data"), "<missing>");
    // data.tpx itself is still read as a plain file.
    EXPECT_NE(ReadThroughTable("data.tpx"), "<missing>");
}

TEST_F(ArchiveFiles, TheShortestFolderWithAnArchiveWins) {
    // Both game.tpx and game/data.tpx hold the file. The archive of the shorter folder "game"
    // answers.
    Pack("game", {{"data/img/a.png", "outer"}});
    fs::create_directory("game");
    ASSERT_EQ(chdir("game"), 0);
    Pack("data", {{"img/a.png", "inner"}});
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(ReadThroughTable("game/data/img/a.png"), "outer");
}

TEST_F(ArchiveFiles, TheLastHitNeedsASeparatorAndSkipsTheSearch) {
    fs::create_directory("top");
    ASSERT_EQ(chdir("top"), 0);
    Pack("data", {{"f", "archived f"}, {"g", "archived g"}});
    MakeTree("datax", {{"f", "plain f"}});
    // This hit is remembered as the archive of "data".
    EXPECT_EQ(ReadThroughTable("data/f"), "archived f");
    // "datax" shares the characters of "data" but is another folder.
    EXPECT_EQ(ReadThroughTable("datax/f"), "plain f");
    EXPECT_EQ(ReadThroughTable("data/g"), "archived g");
    // An archive of a shorter folder made now is not searched for: the file
    // is found through the remembered archive.
    ASSERT_EQ(chdir(".."), 0);
    // top.tpx now covers top/data/g, but the remembered data.tpx still answers.
    Pack("top", {{"data/g", "outer g"}});
    ASSERT_EQ(chdir("top"), 0);
    EXPECT_EQ(ReadThroughTable("data/g"), "archived g");
}

TEST_F(ArchiveFiles, ExtensionAndKeySettings) {
    Pack("data", {{"f", "f"}});
    fs::rename("data.tpx", "data.ZVA");
    SetZVArchiveExtensionImpl("");
    // An empty extension falls back to the default, so data.ZVA is found.
    EXPECT_EQ(ReadThroughTable("data/f"), "f") << "empty text: the default extension";
    SetZVArchiveExtensionImpl(std::string(64, 'e').c_str());
    // 64 characters are too many, and the default is used again.
    EXPECT_EQ(ReadThroughTable("data/f"), "f") << "64 characters: the default extension";
    fs::rename("data.ZVA", "data." + std::string(63, 'e'));
    SetZVArchiveExtensionImpl(std::string(63, 'e').c_str());
    // 63 characters are accepted as the extension.
    EXPECT_EQ(ReadThroughTable("data/f"), "f");

    TerminateZVArchiveManager();
    SetZVArchiveExtensionImpl("tpx");
    Pack("keyed", {{"f", "keyed f"}}, "--key abcdefghijkl");
    // The packer used a 12-character key, and only the first 12 of these 20 count.
    SetZVArchiveKeyStringImpl("abcdefghijklmnopqrst");   // 20 characters: the first 12 count
    EXPECT_EQ(ReadThroughTable("keyed/f"), "keyed f");

    TerminateZVArchiveManager();
    // Empty options pack without a key, so the fixture's key cannot open this archive.
    Pack("unkeyed", {{"f", "unkeyed f"}}, "");
    EXPECT_EQ(ReadThroughTable("unkeyed/f"), "<missing>") << "wrong key";
    // The log names the archive in upper case with a backslash, and says it has the wrong key or
    // is damaged.
    EXPECT_NE(Log().find("\\UNKEYED.TPX は鍵が違うか壊れているため開けません"), std::string::npos) << Log();
    EXPECT_EQ(ReadThroughTable("nothing/f"), "<missing>");
    // A missing archive stays silent: no log line names it.
    EXPECT_EQ(Log().find("NOTHING"), std::string::npos) << "a missing archive stays silent";
    // A null key string opens the unkeyed archive.
    SetZVArchiveKeyStringImpl(nullptr);
    EXPECT_EQ(ReadThroughTable("unkeyed/f"), "unkeyed f");
    TerminateZVArchiveManager();
    // After a restart, an empty key behaves like a null one.
    SetZVArchiveKeyStringImpl("");
    EXPECT_EQ(ReadThroughTable("unkeyed/f"), "unkeyed f") << "an empty key string is no key string";
}

TEST_F(ArchiveFiles, AtMost512FilesAreOpen) {
    Pack("data", {{"f", "f"}});
    std::vector<ZvFileHandle> open;
    // Each archive handle carries ZVA_FILEHANDLE_FLAG, which sets it apart from plain handles.
    for (int i = 0; i < ZVA_MAX_FILES; ++i) {
        ZvFileHandle h = FileOpen("data/f", 0);
        ASSERT_NE(h, 0) << i;
        EXPECT_EQ(h & ZVA_FILEHANDLE_FLAG, ZVA_FILEHANDLE_FLAG);
        open.push_back(h);
    }
    // One open past ZVA_MAX_FILES fails and logs that the limit was exceeded.
    EXPECT_EQ(FileOpen("data/f", 0), 0);
    EXPECT_NE(Log().find("同時に開けるファイルの数が限界を超えました"), std::string::npos);
    EXPECT_EQ(FileClose(open[100]), 0);
    ZvFileHandle again = FileOpen("data/f", 0);
    // Closing slot 100 frees it, and the next open gets back the same handle value.
    EXPECT_EQ(again, open[100]) << "the freed slot is taken again";
    for (ZvFileHandle h : open) EXPECT_EQ(FileClose(h), 0);
}

TEST_F(ArchiveFiles, ArchivedFilesReadInBytesPlainFilesInElements) {
    Pack("data", {{"f", "0123456789abcdef"}});
    zvfix::WriteFile("plain.bin", std::string("0123456789abcdef"));
    char b[16];
    ZvFileHandle archived = FileOpen("data/f", 0);
    ZvFileHandle plain = FileOpen("plain.bin", 1);
    ASSERT_NE(archived, 0);
    ASSERT_NE(plain, 0);
    // An archived file counts bytes (3 × 4 = 12), while a plain file counts whole elements (3), as
    // fread does.
    EXPECT_EQ(FileRead(b, 4, 3, archived), 12u);
    EXPECT_EQ(FileRead(b, 4, 3, plain), 3u);
    // Every loader reads with element size 1, where both agree.
    EXPECT_EQ(FileRead(b, 1, 16, archived), 4u);
    EXPECT_EQ(FileRead(b, 1, 16, plain), 4u);
    // At the end of the file, even a count of SIZE_MAX reads nothing.
    EXPECT_EQ(FileRead(b, 3, SIZE_MAX, archived), 0u);
    EXPECT_EQ(FileIdleCheck(plain), 1);
    EXPECT_EQ(FileClose(archived), 0);
    EXPECT_EQ(FileClose(plain), 0);
}

TEST_F(ArchiveFiles, BadHandlesAndPathsFailCleanly) {
    Pack("data", {{"f", "f"}});
    ZvFileHandle live = FileOpen("data/f", 0);
    ASSERT_NE(live, 0);
    // The bad handles are zero, an unknown plain value, two flagged slots past the limit, the live
    // handle's neighbour, and the live handle with a high bit set.
    const ZvFileHandle bad[] = {0, 12345, ZVA_FILEHANDLE_FLAG | 600, ZVA_FILEHANDLE_FLAG | 0x0FFFFFFF,
                                (live + 1), live | 0x1000000000LL};
    char b[4];
    for (ZvFileHandle h : bad) {
        EXPECT_EQ(FileTell(h), -1) << h;
        EXPECT_EQ(FileSeek(h, 0, 0), -1) << h;
        EXPECT_EQ(FileRead(b, 1, 4, h), 0u) << h;
        EXPECT_EQ(FileEof(h), -1) << h;
        EXPECT_EQ(FileClose(h), -1) << h;
    }
    EXPECT_EQ(FileClose(live), 0);
    // A second close of the same handle fails.
    EXPECT_EQ(FileClose(live), -1) << "closed twice";

    // A path longer than ZV_PATH_MAX is refused by both open and set-dir.
    std::string tooLong = "data/" + std::string(ZV_PATH_MAX, 'f');
    EXPECT_EQ(FileOpen(tooLong.c_str(), 0), 0);
    EXPECT_EQ(FileSetDir(tooLong.c_str()), -1);
    EXPECT_EQ(FileSetDir("no-such-folder"), -1);
    char current[ZV_PATH_MAX];
    const std::string here = fs::current_path().string();
    EXPECT_EQ(FileGetDir(current), 0);
    EXPECT_EQ(std::string(current), here);
    fs::create_directory("sub");
    // FileSetDir takes a path relative to the current folder, and FileGetDir then shows it
    // appended.
    EXPECT_EQ(FileSetDir("sub"), 0);
    EXPECT_EQ(FileGetDir(current), 0);
    EXPECT_EQ(std::string(current), here + "/sub");
}

TEST_F(ArchiveFiles, LoadersReadArchivedFilesThroughTheStreamTable) {
    Pack("data", {{"f", "stream me"}});
    StreamReader reader{*GetFileStreamFunctions(), FileOpen("data/f", 0)};
    ASSERT_NE(reader.handle, 0);
    char b[16] = {};
    // Origin 2 is the end: the 9-byte file seeked by -2 leaves position 7 and the two bytes "me".
    EXPECT_EQ(reader.functions.Seek(reader.handle, -2, 2), 0);
    EXPECT_EQ(reader.functions.Tell(reader.handle), 7);
    EXPECT_EQ(reader.functions.Read(b, 1, 16, reader.handle), 2u);
    EXPECT_STREQ(b, "me");
    EXPECT_EQ(reader.functions.Read(b, 1, 16, reader.handle), 0u);
    EXPECT_NE(reader.functions.Eof(reader.handle), 0);
    EXPECT_EQ(reader.functions.IdleCheck(reader.handle), 1);
    EXPECT_EQ(reader.functions.Close(reader.handle), 0);
}

// Counts calls to show which table FileOpen went through. Returning 0 reports a failed open.
int CustomOpenCalls = 0;
ZvFileHandle CustomOpen(const char*, int) {
    ++CustomOpenCalls;
    return 0;
}

TEST_F(ArchiveFiles, TheTableFollowsTheArchiveSettingUnlessTheGameSuppliedOne) {
    Pack("data", {{"f", "archived"}});
    zvfix::WriteFile("plain.txt", std::string("plain"));
    EXPECT_EQ(IsBuiltInFileAccessSet(), 1);
    // Setting the flag that is already on returns 0 and changes nothing.
    EXPECT_EQ(SetUseZVArchiveFlagImpl(1), 0);   // already on: nothing changes
    EXPECT_EQ(ReadThroughTable("data/f"), "archived");

    // Turning archives off swaps in the built-in plain set, which does not look into data.tpx.
    EXPECT_EQ(SetUseZVArchiveFlagImpl(0), 0);
    EXPECT_EQ(IsBuiltInFileAccessSet(), 1);
    EXPECT_EQ(ReadThroughTable("data/f"), "<missing>") << "plain access does not look into archives";
    EXPECT_EQ(ReadThroughTable("plain.txt"), "plain");
    SetUseZVArchiveFlagImpl(1);
    EXPECT_EQ(ReadThroughTable("data/f"), "archived");

    FileAccessFunctions custom = *GetFileAccessFunctions();
    custom.Open = CustomOpen;
    // A copy of the current table with only Open replaced counts as a game-supplied table.
    SetFileAccessFunctions(&custom);
    EXPECT_EQ(IsBuiltInFileAccessSet(), 0);
    // Changing the flag leaves the game's table in place.
    SetUseZVArchiveFlagImpl(0);
    EXPECT_EQ(FileOpen("plain.txt", 0), 0);
    EXPECT_EQ(CustomOpenCalls, 1) << "the game's table stays in place";
    // A null table restores the built-in set that matches the stored flag, which is now off.
    SetFileAccessFunctions(nullptr);
    EXPECT_EQ(IsBuiltInFileAccessSet(), 1);
    EXPECT_EQ(ReadThroughTable("data/f"), "<missing>") << "the built-in set of the stored setting: plain";
    SetUseZVArchiveFlagImpl(1);
    EXPECT_EQ(ReadThroughTable("data/f"), "archived");
}

TEST_F(ArchiveFiles, PackerTellsApartNamesWhoseSecondBytesDifferInCase) {
    // ィ and ッ are 0x83 0x42 and 0x83 0x62: their second bytes read as 'B' and 'b'.
    Pack("data", {{"\xe3\x82\xa3", "small i"}, {"\xe3\x83\x83", "small tsu"}});
    EXPECT_EQ(ReadThroughTable("data/ィ"), "small i");
    EXPECT_EQ(ReadThroughTable("data/ッ"), "small tsu");
}

TEST_F(ArchiveFiles, PackerRefusesWhatItCannotStore) {
    // These names clash because they differ only in case.
    MakeTree("clash", {{"a.png", "1"}, {"A.PNG", "2"}});
    EXPECT_NE(zvfix::RunPacker("clash", "clash.tpx", ""), 0) << "names that differ only in case";
    MakeTree("odd", {{"\xf0\x9f\x98\x80.txt", "emoji"}});   // no Shift-JIS form
    EXPECT_NE(zvfix::RunPacker("odd", "odd.tpx", ""), 0);
    EXPECT_NE(zvfix::RunPacker("missing", "missing.tpx", ""), 0);
    EXPECT_NE(zvfix::RunPacker("clash", "x.tpx", "--bogus"), 0);
    // No failed run leaves an output archive behind.
    EXPECT_FALSE(fs::exists("clash.tpx"));
}

}  // namespace
