// Colour management as the viewer meets it: pictures decoded through the viewer's codec port are
// compared with what LittleCMS's own tools (jpgicc, tificc) make of the same files.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "viewer/imaging/codecs/tests/jxl_encode.h"
#include "viewer/imaging/codecs/tests/test_util.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/shown_decode.h"

namespace lumo {
namespace {

using Rgb = std::array<int, 3>;

// Flat 16x16 blocks side by side, so a lossy coding keeps each block's middle exact enough. The
// primaries show the clip to sRGB of a wider space; the others how every colour moves.
constexpr Rgb kBlocks[] = {{255, 0, 0}, {0, 255, 0}, {40, 120, 200}, {230, 200, 40}, {128, 128, 128}};
constexpr int kBlock = 16;
constexpr int kBlockCount = static_cast<int>(std::size(kBlocks));

void SaveProfile(cmsHPROFILE profile, const std::string& path)
{
    ASSERT_TRUE(profile);
    ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
    cmsCloseProfile(profile);
}

// Display P3 (P3 primaries, D65, the sRGB curve) and an Adobe RGB (1998) alike (gamma 563/256).
void SaveRgbProfile(const std::string& path, const cmsCIExyYTRIPLE& primaries, cmsToneCurve* curve)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    SaveProfile(cmsCreateRGBProfile(&d65, &primaries, curves), path);
    cmsFreeToneCurve(curve);
}

class ColourManagementTest : public test::ScratchTest {
  protected:
    // The viewer's own: each test configures it as it needs.
    ColourManagement colours;

    void SetUp() override
    {
        const double srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        const std::unique_ptr<cmsToneCurve, decltype(&cmsFreeToneCurve)> grey(cmsBuildGamma(nullptr, 1.8),
                                                                              &cmsFreeToneCurve);
        SaveRgbProfile(Path("p3.icc"), {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}},
                       cmsBuildParametricToneCurve(nullptr, 4, srgb));
        SaveRgbProfile(Path("adobe.icc"), {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                       cmsBuildGamma(nullptr, 563.0 / 256));
        SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), grey.get()), Path("gray.icc"));
        std::string blocks;
        for (const Rgb& c : kBlocks)
            blocks += " xc:'rgb(" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                      std::to_string(c[2]) + ")'";
        Run("convert -size " + std::to_string(kBlock) + "x" + std::to_string(kBlock) + blocks +
            " +append -depth 8 blocks.ppm");
    }
    // Quiet as a whole, however many commands the line chains.
    void Run(const std::string& command) const { ScratchTest::Run("(" + command + ")"); }

    static std::vector<uint8_t> ProfileBytes(const std::string& path) { return test::ReadBytes(path); }

    // The middle of each block, as the viewer shows the file.
    std::vector<Rgb> Shown(const std::string& file) const
    {
        return Middles(DecodeShownFile(DecoderEntries(), &colours, Path(file)));
    }
    // Frame `frame` as the viewer's loader shows it.
    std::vector<Rgb> Loaded(const std::string& file, int frame) const
    {
        const PluginList noPlugins;
        const Imaging imaging{.plugins = noPlugins, .colours = &colours};
        ViewerSettings settings;
        settings.WICExt.clear();
        PictureState state;
        state.SubIndex = frame;
        PictureRecord record;
        return Middles(LoadPicture(imaging, record, WidePath(Path(file)), settings, state, +1));
    }
    // The same from the codec layer, numbers as stored.
    std::vector<Rgb> Raw(const std::string& file) const { return Middles(DecodeFile(Path(file))); }

    static std::vector<Rgb> Middles(const std::optional<Bitmap>& bitmap)
    {
        std::vector<Rgb> out;
        if (!bitmap || bitmap->width() != kBlock * kBlockCount)
            return out;
        for (int i = 0; i < kBlockCount; ++i) {
            const uint8_t* p = bitmap->row(kBlock / 2) + 4 * (i * kBlock + kBlock / 2);
            out.push_back({p[2], p[1], p[0]});
        }
        return out;
    }
};

void ExpectNear(const std::vector<Rgb>& got, const std::vector<Rgb>& want, int tolerance)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[i][c], want[i][c], tolerance) << "block " << i << " channel " << c;
}

// A tagged picture shows what LittleCMS's tools make of it; switched off, it shows its numbers.
TEST_F(ColourManagementTest, TaggedPicturesMatchTheLittleCmsTools)
{
    const struct {
        const char* make; // from blocks.ppm, tagged by ImageMagick (the first -profile assigns)
        const char* file;
        const char* reference; // the tool's conversion to sRGB, read back as plain numbers
        int tolerance;         // the reference is a JPEG again for jpgicc
    } cases[] = {
        {"convert blocks.ppm -profile p3.icc -quality 100 -sampling-factor 1x1 p3.jpg", "p3.jpg",
         "jpgicc -q100 p3.jpg p3_ref.jpg", 2},
        {"convert blocks.ppm -profile adobe.icc -quality 100 -sampling-factor 1x1 adobe.jpg", "adobe.jpg",
         "jpgicc -q100 adobe.jpg adobe_ref.jpg", 2},
        {"convert blocks.ppm -profile p3.icc -compress none p3.tif", "p3.tif", "tificc p3.tif p3_ref.tif", 1},
        {"convert blocks.ppm -profile adobe.icc -compress lzw adobe.tif", "adobe.tif",
         "tificc adobe.tif adobe_ref.tif", 1},
        {"convert blocks.ppm -profile p3.icc p3.png && convert blocks.ppm -profile p3.icc p3_png.tif",
         "p3.png", "tificc p3_png.tif p3_png_ref.tif", 1},
        // A 124-byte BMP header embeds the profile.
        {"convert blocks.ppm -profile adobe.icc adobe.bmp && convert blocks.ppm -profile adobe.icc "
         "adobe_bmp.tif",
         "adobe.bmp", "tificc adobe_bmp.tif adobe_bmp_ref.tif", 1},
        // Grey with a grey profile (gamma 1.8): its curve, not sRGB's, gives the lightness.
        {"convert blocks.ppm -colorspace Gray -profile gray.icc -quality 100 gray.jpg", "gray.jpg",
         "jpgicc -q100 gray.jpg gray_ref.jpg", 2},
        // CMYK with a CMYK profile: the profile makes the colours, not the plain ink formula.
        {"convert blocks.ppm -colorspace CMYK -profile /usr/share/color/icc/ghostscript/ps_cmyk.icc -quality "
         "100 "
         "-sampling-factor 1x1 cmyk.jpg",
         "cmyk.jpg", "jpgicc -q100 cmyk.jpg cmyk_ref.jpg", 2},
        {"convert blocks.ppm -colorspace CMYK -profile /usr/share/color/icc/ghostscript/ps_cmyk.icc cmyk.tif",
         "cmyk.tif", "tificc cmyk.tif cmyk_ref.tif", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Run(c.make);
        Run(c.reference);
        std::string reference = c.reference;
        reference = reference.substr(reference.rfind(' ') + 1);
        const std::vector<Rgb> want = Raw(reference);
        ASSERT_EQ(want.size(), size_t{kBlockCount});

        colours.Configure(true, {});
        const std::vector<Rgb> shown = Shown(c.file);
        ExpectNear(shown, want, c.tolerance);

        colours.Configure(false, {});
        const std::vector<Rgb> raw = Raw(c.file);
        EXPECT_EQ(Shown(c.file), raw);
        // Every case moves some colour by more than the tolerance, so the match above means something.
        bool moved = false;
        for (size_t i = 0; i < raw.size(); ++i)
            for (int ch = 0; ch < 3; ++ch)
                moved |= std::abs(raw[i][ch] - want[i][ch]) > 3;
        EXPECT_TRUE(moved);
    }
}

// A CMYK JPEG XL keeps its black in a channel of its own; joined to the other inks it goes through
// the file's CMYK profile as a CMYK TIFF's inks do. The fixture holds the TIFF's own inks (JPEG XL
// stores them inverted), so tificc's picture of the TIFF is the reference.
TEST_F(ColourManagementTest, JxlBlackChannelGoesThroughTheCmykProfile)
{
    const std::string profile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
    Run("convert blocks.ppm -colorspace CMYK -profile " + profile +
        " cmyk.tif && tificc cmyk.tif cmyk_ref.tif");
    const std::optional<Bitmap> tiff = DecodeFile(Path("cmyk.tif"));
    ASSERT_TRUE(tiff && tiff->colour());
    const std::vector<uint8_t>& inks = tiff->colour()->cmyk;
    ASSERT_EQ(inks.size(), tiff->sizeBytes());
    test::JxlSource source;
    source.width = tiff->width(), source.height = tiff->height();
    source.icc = ProfileBytes(profile);
    source.frames.emplace_back();
    source.black.emplace_back();
    for (size_t i = 0; i < inks.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            source.frames[0].push_back(uint16_t((255 - inks[i + c]) * 257));
        source.black[0].push_back(uint16_t((255 - inks[i + 3]) * 257));
    }
    const std::optional<std::vector<uint8_t>> jxl = test::EncodeJxl(source);
    ASSERT_TRUE(jxl);
    test::WriteBytes(Path("cmyk.jxl"), *jxl);

    const std::vector<Rgb> want = Raw("cmyk_ref.tif");
    ASSERT_EQ(want.size(), size_t{kBlockCount});
    colours.Configure(true, {});
    ExpectNear(Shown("cmyk.jxl"), want, 1);
    ExpectNear(Shown("cmyk.jxl"), Shown("cmyk.tif"), 0);
}

// WebP keeps its profile in one ICCP chunk for the whole file: a still picture and every frame of
// an animation show as the same pixels in a tagged TIFF do.
TEST_F(ColourManagementTest, WebPStillsAndFramesUseTheFileProfile)
{
    Run("convert blocks.ppm blocks.png && convert blocks.ppm -profile p3.icc p3.tif && cwebp -lossless "
        "blocks.png "
        "-o still.webp && img2webp -lossless blocks.png blocks.png -o anim.webp && "
        "webpmux -set icc p3.icc still.webp -o still_p3.webp && webpmux -set icc p3.icc anim.webp -o "
        "anim_p3.webp");
    const std::vector<Rgb> want = Shown("p3.tif");
    ASSERT_EQ(want.size(), size_t{kBlockCount});
    ASSERT_NE(want, Raw("p3.tif"));
    for (const auto& [file, frame] : {std::pair{"still_p3.webp", 0}, std::pair{"anim_p3.webp", 1}}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Loaded(file, frame), want);
    }
}

// Wider primaries clip to sRGB's: P3 red and Adobe RGB green come out as sRGB's own.
TEST_F(ColourManagementTest, PrimariesOfAWiderSpaceClipToSrgb)
{
    Run("convert blocks.ppm -profile p3.icc p3.tif && convert blocks.ppm -profile adobe.icc adobe.tif");
    const std::vector<Rgb> p3 = Shown("p3.tif");
    const std::vector<Rgb> adobe = Shown("adobe.tif");
    ASSERT_EQ(p3.size(), size_t{kBlockCount});
    ASSERT_EQ(adobe.size(), size_t{kBlockCount});
    ExpectNear({p3[0]}, {{255, 0, 0}}, 1);
    ExpectNear({adobe[1]}, {{0, 255, 0}}, 1);
}

// A picture without a profile is sRGB; to a display profile it is converted as transicc computes
// the block colours in floating point (tificc's own 8-bit tables drift by a few levels in the
// shadows of a gamma-2.2 profile).
TEST_F(ColourManagementTest, UntaggedPicturesGoToTheDisplayProfile)
{
    Run("convert blocks.ppm plain.tif");
    EXPECT_EQ(Shown("plain.tif"), Raw("plain.tif")); // no display profile: untouched

    std::string values;
    for (const Rgb& c : kBlocks)
        values += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\\n";
    Run("(printf '" + values + "' | transicc -t0 -i'*sRGB' -oadobe.icc -n > want.txt)");
    std::ifstream in(Path("want.txt"));
    std::vector<Rgb> want;
    for (double r, g, b; in >> r >> g >> b;)
        want.push_back({static_cast<int>(std::lround(r)), static_cast<int>(std::lround(g)),
                        static_cast<int>(std::lround(b))});
    ASSERT_EQ(want.size(), size_t{kBlockCount});

    colours.Configure(true, ProfileBytes(Path("adobe.icc")));
    ExpectNear(Shown("plain.tif"), want, 1);
}

// Writes the blocks as an 8-bit RGB PNG with the chunks named KIND:v,v,... (gAMA and cHRM in units
// of 1/100000); blocks:r,g,b,r,g,b,... gives other colours, five of them.
const std::string kPngWriter = R"(python3 -c '
import struct, sys, zlib
w, h = 80, 16
blocks = [(255,0,0),(0,255,0),(40,120,200),(230,200,40),(128,128,128)]
def chunk(kind, data): return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
packing = {"gAMA": ">I", "cHRM": ">8I", "cICP": ">4B", "sRGB": ">B"}
extra = b""
for spec in sys.argv[2:]:
    kind, values = spec.split(":")
    numbers = [int(v) for v in values.split(",")]
    if kind == "blocks":
        blocks = [tuple(numbers[i:i + 3]) for i in range(0, 15, 3)]
    else:
        extra += chunk(kind.encode(), struct.pack(packing[kind], *numbers))
rows = b"".join(b"\0" + b"".join(bytes(blocks[x // 16]) for x in range(w)) for _ in range(h))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + extra
open(sys.argv[1], "wb").write(png + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
')";

// PNG's own colour chunks: chromaticities with gamma stand for a profile made of them; gamma alone
// keeps sRGB's primaries; the gamma of sRGB with sRGB's primaries changes nothing; cICP and the sRGB
// chunk outrank gamma and chromaticities.
TEST_F(ColourManagementTest, PngColourChunks)
{
    Run(kPngWriter + " adobe.png gAMA:45455 cHRM:31270,32900,64000,33000,21000,71000,15000,6000");
    Run(kPngWriter + " linear.png gAMA:100000");
    Run(kPngWriter + " srgb_like.png gAMA:45455 cHRM:31270,32900,64000,33000,30000,60000,15000,6000");
    Run(kPngWriter + " srgb_chunk.png sRGB:0 gAMA:100000");
    Run(kPngWriter + " p3_cicp.png cICP:12,13,0,1 gAMA:100000");
    // The Adobe RGB alike with gamma 2.2 is what the chunks of adobe.png describe.
    SaveRgbProfile(Path("adobe22.icc"), {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}},
                   cmsBuildGamma(nullptr, 100000.0 / 45455));
    Run("convert blocks.ppm -profile adobe22.icc adobe22.tif && tificc adobe22.tif adobe22_ref.tif");
    ExpectNear(Shown("adobe.png"), Raw("adobe22_ref.tif"), 1);

    // Linear light to the sRGB curve: 128 is 0.502 of full light, which sRGB codes as 188.
    const std::vector<Rgb> linear = Shown("linear.png");
    ASSERT_EQ(linear.size(), size_t{kBlockCount});
    EXPECT_EQ(linear[4], (Rgb{188, 188, 188}));
    EXPECT_EQ(linear[0], (Rgb{255, 0, 0}));

    EXPECT_EQ(Shown("srgb_like.png"), Raw("srgb_like.png"));
    EXPECT_EQ(Shown("srgb_chunk.png"), Raw("srgb_chunk.png"));

    // Coded P3 primaries with sRGB's curve are Display P3, as the tagged TIFF says in a profile.
    Run("convert blocks.ppm -profile p3.icc p3.tif");
    const std::vector<Rgb> p3 = Shown("p3.tif");
    ASSERT_NE(p3, Raw("p3.tif"));
    ExpectNear(Shown("p3_cicp.png"), p3, 1);
}

// PQ and HLG codes are light up to ten and five times the reference white: shown tone mapped, not
// as sRGB numbers. Greys at known levels (BT.2408): PQ 130 is 100 cd/m2, PQ 148 and HLG 191 are
// the reference white (203 cd/m2), PQ 192 is 1000 cd/m2.
TEST_F(ColourManagementTest, HdrCodesAreToneMapped)
{
    const auto greys = [](std::initializer_list<int> levels) {
        std::string spec = " blocks:";
        for (const int level : levels)
            spec += std::to_string(level) + "," + std::to_string(level) + "," + std::to_string(level) + ",";
        spec.pop_back();
        return spec;
    };
    Run(kPngWriter + " pq.png cICP:1,16,0,1" + greys({64, 130, 148, 170, 192}));
    Run(kPngWriter + " hlg.png cICP:1,18,0,1" + greys({64, 128, 191, 220, 255}));
    const std::vector<Rgb> pq = Shown("pq.png"), hlg = Shown("hlg.png");
    ASSERT_EQ(pq.size(), size_t{kBlockCount});
    ASSERT_EQ(hlg.size(), size_t{kBlockCount});
    for (const auto* shown : {&pq, &hlg}) {
        for (size_t i = 0; i < shown->size(); ++i) {
            SCOPED_TRACE(i);
            const Rgb& c = (*shown)[i];
            EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]); // greys stay grey
            // Brighter is brighter up to the peak: highlights are rolled off, not cut.
            if (i > 0) {
                EXPECT_GT(c[0], (*shown)[i - 1][0]);
            }
        }
    }
    // 100 cd/m2 is below the roll-off: plain light at 100/203 of the display's white, in sRGB.
    EXPECT_NEAR(pq[1][0], 188, 2);
    // The reference white a little below the display's white, the same from either curve.
    EXPECT_GE(pq[2][0], 232);
    EXPECT_LE(pq[2][0], 245);
    EXPECT_NEAR(hlg[2][0], pq[2][0], 2);
    EXPECT_GE(pq[4][0], 253);
    EXPECT_GE(hlg[4][0], 253);

    colours.Configure(false, {});
    EXPECT_EQ(Shown("pq.png"), Raw("pq.png"));
}

// A profile that cannot be used leaves the picture as sRGB: its numbers, never a crash.
TEST_F(ColourManagementTest, UnusableProfilesCountAsSrgb)
{
    Run("convert blocks.ppm -quality 100 -sampling-factor 1x1 plain.jpg");
    const std::vector<uint8_t> plain = test::ReadBytes(Path("plain.jpg"));
    std::vector<uint8_t> p3 = ProfileBytes(Path("p3.icc"));
    std::vector<uint8_t> damaged = p3;
    for (size_t i = 128; i < damaged.size(); ++i) // the tag table and every tag
        damaged[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> cmyk = test::ReadBytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    const struct {
        const char* name;
        std::vector<uint8_t> icc;
    } cases[] = {
        {"garbage", std::vector<uint8_t>(300, 0xA5)},
        {"cut short", std::vector<uint8_t>(p3.begin(), p3.begin() + 200)},
        {"damaged tags", damaged},
        {"CMYK profile on RGB pixels", cmyk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile as one APP2 chunk right after the start of the picture.
        std::vector<uint8_t> jpeg(plain.begin(), plain.begin() + 2);
        const char tag[] = "ICC_PROFILE";
        const size_t length = 2 + sizeof(tag) + 2 + c.icc.size();
        ASSERT_LT(length, 65536u);
        jpeg.insert(jpeg.end(), {0xFF, 0xE2, uint8_t(length >> 8), uint8_t(length)});
        jpeg.insert(jpeg.end(), tag, tag + sizeof(tag));
        jpeg.insert(jpeg.end(), {1, 1});
        jpeg.insert(jpeg.end(), c.icc.begin(), c.icc.end());
        jpeg.insert(jpeg.end(), plain.begin() + 2, plain.end());
        std::ofstream(Path("tagged.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        EXPECT_EQ(Shown("tagged.jpg"), Raw("plain.jpg"));
    }
}

// A JPEG's or PNG's rows are converted while it decodes: the picture comes out exactly as a
// conversion after the decode makes it, whole or reduced, to sRGB or to a display profile, and
// its description is used up (nothing would convert it twice).
TEST_F(ColourManagementTest, RowsConvertedDuringTheDecodeMatchAConversionAfterIt)
{
    Run("convert -size 301x517 gradient:'rgb(250,20,40)-rgb(10,200,120)' -profile adobe.icc tall.jpg");
    Run("convert -size 301x517 gradient:'rgb(250,20,40)-rgb(10,200,120)' -profile p3.icc tall.png");
    const DecodeOptions half{.shown = [](int, int) { return Size{120, 250}; }};
    const struct {
        const char* file;
        bool reduced;
        int height;
    } cases[] = {{"tall.jpg", false, 517}, {"tall.jpg", true, 259}, {"tall.png", false, 517}};
    for (const bool toP3 : {false, true}) {
        SCOPED_TRACE(toP3 ? "to P3" : "to sRGB");
        colours.Configure(true, toP3 ? ProfileBytes(Path("p3.icc")) : std::vector<uint8_t>{});
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (c.reduced ? " reduced" : " whole"));
            const std::string path = Path(c.file);
            const DecodeOptions options = c.reduced ? half : DecodeOptions{};
            std::optional<Bitmap> shown = DecodeShownFile(DecoderEntries(), &colours, path, options);
            std::optional<Bitmap> after = DecodeFile(path, options);
            ASSERT_TRUE(shown && after);
            ASSERT_TRUE(after->colour());
            const std::vector<uint8_t> raw(after->data(), after->data() + after->sizeBytes());
            colours.ToDisplay(*after);
            EXPECT_EQ(shown->height(), c.height);
            EXPECT_FALSE(shown->colour());
            EXPECT_TRUE(shown->knownOpaque());
            ASSERT_EQ(shown->sizeBytes(), after->sizeBytes());
            EXPECT_EQ(std::memcmp(shown->data(), after->data(), after->sizeBytes()), 0);
            if (!(toP3 && std::string(c.file) == "tall.png")) { // P3 to P3 moves nothing
                EXPECT_NE(std::memcmp(shown->data(), raw.data(), raw.size()), 0);
            }
        }
    }
}

// A picture large enough to be converted on several threads, with a height that splits unevenly:
// every row is converted, and only once (in place, a second pass would move the colours again).
TEST(ColourManagement, LargePicturesConvertEveryRowOnce)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE adobe = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    ASSERT_TRUE(adobe);
    cmsUInt32Number size = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(adobe, nullptr, &size));
    auto colour = std::make_shared<ColourDescription>();
    colour->icc.resize(size);
    ASSERT_TRUE(cmsSaveProfileToMem(adobe, colour->icc.data(), &size));

    std::optional<Bitmap> bitmap = Bitmap::Create(1031, 1033);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < bitmap->height(); ++y)
        for (int x = 0; x < bitmap->width(); ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 5 + x * 3), p[2] = uint8_t(x ^ y),
            p[3] = uint8_t(x + y);
        }
    const std::vector<uint8_t> in(bitmap->data(), bitmap->data() + bitmap->sizeBytes());
    bitmap->SetColour(colour);
    ColourManagement colours;
    colours.ToDisplay(*bitmap);

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM reference = cmsCreateTransform(adobe, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                                 cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(reference);
    std::vector<uint8_t> want(in.size());
    cmsDoTransform(reference, in.data(), want.data(), static_cast<cmsUInt32Number>(in.size() / 4));
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(adobe);

    const uint8_t* got = bitmap->data();
    int worst = 0;
    for (size_t i = 0; i < in.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int{got[i + c]} - int{want[i + c]}));
        ASSERT_EQ(got[i + 3], in[i + 3]) << "pixel " << i / 4;
    }
    EXPECT_LE(worst, 2);
}

} // namespace
} // namespace lumo
