#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/imaging/codecs/tests/test_util.h"
#include "viewer/imaging/format_table.h"

namespace lumo {
namespace {

// An INI without WICExt must still open every built-in format: each extension of the default
// names a row, or the loader would not know its route.
TEST(FormatTable, EveryBuiltInExtensionHasARow)
{
    const std::string_view builtIn = kBuiltInWicExt;
    for (size_t at = 0; at < builtIn.size();) {
        const size_t next = builtIn.find('.', at + 1);
        const std::string_view extension = builtIn.substr(at, next - at);
        EXPECT_NE(FormatOfExtension(extension), nullptr) << extension;
        at = next == std::string_view::npos ? builtIn.size() : next;
    }
}

class FormatSniff : public test::ScratchTest {};

// A file each format's own tool wrote is told as that format, and the first row that decodes it
// is the one meant to (an AVIF also looks like HEIF, an APNG like PNG).
TEST_F(FormatSniff, EverySniffTakesItsToolsFile)
{
    test::WriteBytes(Path("card.ppm"), test::TestCardPpm());
    Run("convert card.ppm card.png");
    const struct {
        std::string_view format;
        std::string_view decodedBy;
        const char* file;
        const char* make;
    } cases[] = {
        {"JPEG", "JPEG", "s.jpg", "cjpeg -outfile s.jpg card.ppm"},
        {"PNG", "PNG", "s.png", "cp card.png s.png"},
        // No tool here writes APNG; its frames follow a PNG's own signature and header, which is
        // all that tells it.
        {"APNG", "PNG", "s.apng", "cp card.png s.apng"},
        {"GIF", "GIF", "s.gif", "convert card.png s.gif"},
        {"BMP", "BMP", "s.bmp", "convert card.png BMP3:s.bmp"},
        {"TIFF", "TIFF", "s.tif", "ppm2tiff card.ppm s.tif"},
        {"JPEG XR", "JPEG XR", "s.jxr",
         "convert card.png -type TrueColor BMP3:c.bmp && JxrEncApp -i c.bmp -o s.jxr"},
        {"ICO", "ICO", "s.ico", "convert card.png -resize 32x32 s.ico"},
        {"AVIF", "AVIF", "s.avif", "avifenc -s 10 card.png s.avif"},
        {"HEIF", "HEIF", "s.heic", "heif-enc -q 50 -o s.heic card.png"},
        {"JPEG XL", "JPEG XL", "s.jxl", "cjxl -d 1 card.png s.jxl"},
        {"WebP", "WebP", "s.webp", "cwebp -quiet card.png -o s.webp"},
    };
    for (const DecoderEntry& entry : DecoderEntries()) {
        const Format& format = FormatRow(entry.format);
        EXPECT_EQ(format.id, entry.format) << format.name;
        const auto c = std::ranges::find(cases, format.name, [](const auto& c) { return c.format; });
        ASSERT_NE(c, std::end(cases)) << format.name << " has no sample";
        Run(c->make);
        const std::vector<uint8_t> bytes = test::ReadBytes(Path(c->file));
        EXPECT_TRUE(entry.sniff(Bytes(bytes))) << format.name;
        const std::string_view file = c->file;
        EXPECT_EQ(FormatOfExtension(file.substr(file.find('.'))), &format) << format.name;
        const DecoderEntry* decoder = nullptr;
        for (const DecoderEntry& other : DecoderEntries()) {
            if (!decoder && other.decode && other.sniff(Bytes(bytes)))
                decoder = &other;
        }
        ASSERT_NE(decoder, nullptr) << format.name;
        EXPECT_EQ(FormatRow(decoder->format).name, c->decodedBy) << format.name;
    }
}

// Every row is where its FormatId points, so an entry's join reaches its own row.
TEST(FormatTable, RowsSitAtTheirIds)
{
    for (const Format& format : Formats())
        EXPECT_EQ(&FormatRow(format.id), &format) << format.name;
}

} // namespace
} // namespace lumo
