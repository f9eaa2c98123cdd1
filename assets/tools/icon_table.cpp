// icon_table: turns the painted icon pictures into the program's icon table.
//   icon_table RECIPE.txt PICTURE_DIR OUT.cpp
// Every "picture FILE W H LOOK id=N ..." line of the recipe names a PNG in
// PICTURE_DIR; OUT.cpp holds them as the game's icon table (frame/game_icons.h),
// which the game hands to the library, by identifier N.
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "paint.h"

namespace {

// One picture line of the recipe: the identifier from id=, the PNG's name inside the picture
// directory, and the width and height that the PNG must have.
struct Entry {
    int id = 0;
    std::string file;
    int width = 0, height = 0;
};

// Each recipe line must have exactly five words, the first being "picture", and an id= key above
// zero; a missing id stays 0 and is rejected. A non-number in id, W or H makes std::stoi throw,
// which ends the run through main's catch. Duplicate ids are not checked, and the fifth word is
// never read here.
std::vector<Entry> ReadRecipe(const std::string& path) {
    std::vector<Entry> entries;
    for (const paint::Line& line : paint::ReadLines(path)) {
        const auto id = line.keys.find("id");
        Entry e;
        if (id != line.keys.end()) e.id = std::stoi(id->second);
        if (line.words.size() != 5 || line.words[0] != "picture" || e.id <= 0)
            throw std::runtime_error(paint::Where(path, line) + "want: picture FILE W H LOOK id=N ...");
        e.file = line.words[1];
        e.width = std::stoi(line.words[2]);
        e.height = std::stoi(line.words[3]);
        entries.push_back(e);
    }
    return entries;
}

// The picture's pixels as 0xAARRGGBB, alpha no longer multiplied in.
std::vector<uint32_t> ReadPixels(const std::string& path, const Entry& e) {
    // Any read failure, including a missing file, shows up as a bad surface status rather than as
    // null, so the status check covers it.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        throw std::runtime_error("cannot read " + path);
    }
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || cairo_image_surface_get_width(s) != e.width ||
        cairo_image_surface_get_height(s) != e.height) {
        cairo_surface_destroy(s);
        throw std::runtime_error(path + " is not a " + std::to_string(e.width) + " x " + std::to_string(e.height) +
                                 " picture with alpha");
    }
    const unsigned char* data = cairo_image_surface_get_data(s);
    // Rows can be padded past width*4 bytes, so each row is found by the stride and not by the
    // width.
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < e.height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < e.width; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            // Cairo's ARGB32 holds colour already multiplied by alpha, and this rounds it back out
            // as (c*255 + a/2)/a. For example, with a=128 and a stored red of 64: (16320+64)/128 =
            // 128. With a=0 every channel becomes 0.
            auto channel = [&](int shift) { return a ? (((p >> shift) & 0xFF) * 255 + a / 2) / a : 0; };
            pixels.push_back(a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0));
        }
    }
    cairo_surface_destroy(s);
    return pixels;
}

// The whole table is built in memory before the output is opened, so a bad recipe line or picture
// throws before anything is written.
void WriteTable(const std::string& recipe, const std::string& dir, const std::string& outPath) {
    const std::vector<Entry> entries = ReadRecipe(recipe);
    if (entries.empty()) throw std::runtime_error(recipe + " names no icon");
    std::ostringstream out;
    out << "// Made by icon_table from the painted icons: the game's icon table.\n"
           "#include \"frame/game_icons.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::vector<uint32_t> pixels = ReadPixels(dir + "/" + entries[i].file, entries[i]);
        // Arrays are named by their position in the recipe, not by id, so that row i of the table
        // below points at kPixels<i>.
        out << "const uint32_t kPixels" << i << "[] = {";
        for (size_t p = 0; p < pixels.size(); ++p) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08Xu,", unsigned(pixels[p]));
            // This puts eight words on each line.
            out << (p % 8 == 0 ? "\n    " : " ") << hex;
        }
        out << "\n};\n";
    }
    out << "}  // namespace\n\nextern const ZvProgramIcon g_gameIcons[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i)
        out << "    {" << entries[i].id << ", " << entries[i].width << ", " << entries[i].height << ", kPixels" << i
            << "},   // " << entries[i].file << "\n";
    out << "};\nextern const int g_gameIconCount = " << entries.size() << ";\n";
    std::ofstream file(outPath);
    // Flushing here makes a failed write throw now instead of being lost when the stream is
    // closed.
    if (!(file << out.str()) || !file.flush()) throw std::runtime_error("cannot write " + outPath);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon_table RECIPE.txt PICTURE_DIR OUT.cpp\n");
        // Exit code 2 means wrong usage and 1 means a failed run.
        return 2;
    }
    try {
        WriteTable(argv[1], argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icon_table: %s\n", e.what());
        // The output is removed on any failure, so neither a half-written table nor one left from
        // an earlier run stays behind.
        std::remove(argv[3]);
        return 1;
    }
    return 0;
}
