// Files that once went wrong, or cover a layout that once was refused, kept in the fuzz corpora
// and replayed here with the outcome each must keep: its size, or refused. Every file in a kept
// folder needs a row, so a file added to a corpus gets its outcome written down.
#include <filesystem>
#include <set>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

struct Kept {
    const char* file;
    int width, height; // 0 x 0: refused
};

void Replay(const char* folder, std::initializer_list<Kept> table)
{
    const std::filesystem::path dir = std::filesystem::path(LUMO_SOURCE_DIR) / "fuzz/corpus" / folder;
    std::set<std::string> listed;
    for (const Kept& k : table) {
        SCOPED_TRACE(k.file);
        listed.insert(k.file);
        const auto bitmap = test::Upright(DecodeFile((dir / k.file).string()));
        ASSERT_EQ(bitmap.has_value(), k.width > 0);
        if (bitmap) {
            EXPECT_EQ(bitmap->width(), k.width);
            EXPECT_EQ(bitmap->height(), k.height);
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_TRUE(listed.count(entry.path().filename().string())) << entry.path() << " has no row";
}

TEST(KeptFiles, Tiff)
{
    Replay("tiff", {
                       {"be.tif", 4, 4},
                       {"g.tif", 4, 4},
                       {"le.tif", 4, 4},
                       {"g4.tif", 37, 23},             // CCITT group 4, min-is-white
                       {"grey_f24.tif", 37, 23},       // 24-bit floating point
                       {"grey_s12.tif", 37, 23},       // signed 12-bit integers
                       {"lab16.tif", 6, 1},            // CIE L*a*b*, 16 bits
                       {"orient6.tif", 23, 37},        // Orientation 6: turned a quarter clockwise
                       {"pages3.tif", 5, 4},           // three pages; the first is the picture
                       {"palette4_map16.tif", 37, 23}, // 4-bit palette
                       {"rgba_assoc8.tif", 37, 23},    // associated alpha
                       {"tiles_planes_lzw.tif", 6, 4}, // separate planes in tiles, LZW
                       {"ycbcr22.tif", 37, 23},        // uncompressed YCbCr, 2 x 2 subsampled
                       // Their other page (7 x 16777219, strips that never decode) once took a
                       // minute to refuse; the fuzz replay opens it.
                       {"unknown_compression_millions_of_rows.tif", 5, 4},
                       {"lzw_millions_of_rows_nothing_decodes.tif", 5, 4},
                       {"long_strips_nothing_decodes.tif", 0, 0},
                       // 6001 samples a pixel, all but one extra: each was converted, which took
                       // the fuzzer past its time limit.
                       {"thousands_of_extra_samples_g4.tif", 37, 23},
                       // Once refused: high dynamic range codings and 64-bit integers.
                       {"logl.tif", 8, 6},           // LogL (luminance alone)
                       {"logluv.tif", 8, 6},         // LogLuv
                       {"logluv24_tiled.tif", 8, 6}, // LogLuv24 in tiles
                       {"u64.tif", 8, 6},            // unsigned 64-bit grey
                   });
}

TEST(KeptFiles, Bmp)
{
    Replay("bmp", {
                      {"os2.bmp", 5, 3},
                      {"pal.bmp", 5, 3},
                      {"rgb24.bmp", 5, 3},
                      {"rle.bmp", 5, 3},
                      {"v5.bmp", 5, 3},
                      {"v5_embedded_profile.bmp", 2, 2}, // embeds 32 bytes that are no profile
                      {"bgra64.bmp", 3, 1},              // 64 bits, linear fixed point
                      {"os2rle24.bmp", 4, 2},            // OS/2 RLE24
                      {"png_inside.bmp", 6, 4},          // a PNG in place of the pixels
                      // A row of 2^20 pixels from a 4-byte stream: it was decoded, costing the
                      // whole row's memory, though no stream that short can fill it.
                      {"rle8_megapixel_row_from_4_bytes.bmp", 0, 0},
                  });
}

} // namespace
} // namespace lumo
