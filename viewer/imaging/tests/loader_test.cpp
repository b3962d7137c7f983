// The dispatcher's order of routes, its status codes and SourceDepth rules, against decoder
// entries that record what they were asked.
#include <gtest/gtest.h>

#include <algorithm>

#include "viewer/core/settings.h"
#include "viewer/imaging/loader.h"
#include "viewer/imaging/tests/test_support.h"

using namespace lumo;
using namespace lumo::test;

namespace {

struct Dispatcher {
    ScratchFolder files;
    PluginList plugins; // none: the built-in routes only
    FakeCodecs codecs;
    ViewerSettings settings;
    PictureState state;
    PictureRecord record;

    std::optional<Bitmap> Open(const std::string& name)
    {
        state = PictureState{};
        return Load(name);
    }
    std::optional<Bitmap> Load(const std::string& name)
    {
        const Imaging imaging{.plugins = plugins, .decoders = codecs.decoders()};
        record = PictureRecord{};
        codecs.calls.clear();
        return LoadPicture(imaging, record, Wide(files.File(name)), settings, state, +1);
    }
    // The fake's two pixels, after `head` (a header the depth or Exif readers look at).
    void Put(const std::string& name, std::vector<uint8_t> head = {})
    {
        const std::vector<uint8_t> pixels = TwoPixelFile({10, 20, 30, 255}, {40, 50, 60, 255});
        head.insert(head.end(), pixels.begin(), pixels.end());
        WriteFile(files.File(name), head);
    }
};

// The start of a BMP whose information header says 8 bits per pixel.
std::vector<uint8_t> Bmp8Head()
{
    std::vector<uint8_t> head(30, 0);
    head[0] = 'B', head[1] = 'M', head[14] = 40, head[28] = 8;
    return head;
}

// The start of a TIFF whose first directory says three samples of 16 bits.
std::vector<uint8_t> Tiff48Head()
{
    return {'I', 'I', 42, 0, 8,  0, 0, 0,              // header, directory at 8
            2,   0,                                    // two entries
            2,   1,   3,  0, 3,  0, 0, 0, 38, 0, 0, 0, // BitsPerSample: three SHORTs at 38
            21,  1,   3,  0, 1,  0, 0, 0, 3,  0, 0, 0, // SamplesPerPixel 3
            0,   0,   0,  0,                           // no next directory
            16,  0,   16, 0, 16, 0};
}

// A JPEG's start with an Exif block (big-endian) whose one entry is Orientation = `orientation`.
std::vector<uint8_t> ExifHead(uint16_t orientation)
{
    std::vector<uint8_t> head{0xFF, 0xD8, 0xFF, 0xE1, 0, 34};
    const std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 24);
    head.insert(head.end(), exif.begin(), exif.end());
    head.insert(head.end(), {uint8_t(orientation >> 8), uint8_t(orientation), 0, 0, 0, 0, 0, 0});
    return head;
}

} // namespace

// On failure the record's width carries the status code in place of a size. A missing file ends
// the load before a codec is called, while an existing file that nothing can decode ends as
// unsupported.
TEST(DecodePicture, MissingAndUnsupportedFiles)
{
    Dispatcher d;
    EXPECT_FALSE(d.Open("gone.png"));
    EXPECT_EQ(d.record.width, kPictureMissing);
    EXPECT_TRUE(d.codecs.calls.empty());

    WriteFile(d.files.File("junk.png"), std::string("not a picture"));
    EXPECT_FALSE(d.Open("junk.png"));
    EXPECT_EQ(d.record.width, kPictureUnsupported);
}

TEST(DecodePicture, CodecGateSubstringRule)
{
    const std::string defaults = ViewerSettings{}.WICExt;
    const struct {
        const char* name;
        std::string codecExtensions;
        bool decoded;
    } cases[] = {
        {"a.tif", defaults, true}, // inside ".tiff"
        {"a.TIF", defaults, true}, // compared in lower case
        {"a.jpe", defaults, true}, // inside ".jpeg"
        {"a.hdp", defaults, true},        {"a.xyz", defaults, false},
        {"noextension", defaults, false}, {"a.xyz", "", true}, // an empty list lets everything through
        {"noextension", "", true},        {"a.bmp", ".PNG.BMP", true}, // the list is lower-cased too
        {"a.bmp", ".png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in \"" + c.codecExtensions + "\"");
        Dispatcher d;
        d.settings.WICExt = c.codecExtensions;
        d.Put(c.name);
        std::optional<Bitmap> bitmap = d.Open(c.name);
        EXPECT_EQ(bitmap.has_value(), c.decoded);
        const bool asked =
            std::any_of(d.codecs.calls.begin(), d.codecs.calls.end(),
                        [](const std::string& call) { return call.rfind("codecs-path", 0) == 0; });
        EXPECT_EQ(asked, c.decoded);
        EXPECT_EQ(d.record.width, c.decoded ? 2 : kPictureUnsupported);
    }
}

// The settings file we ship opens what phones and the web produce, AVIF image sequences included.
TEST(DecodePicture, ShippedGateLetsTodaysFormatsThrough)
{
    const ViewerSettings shipped =
        LoadSettings(std::string(LUMO_SOURCE_DIR) + "/viewer/resources/Lumo64.ini");
    for (const char* extension : {".avif", ".avifs", ".heic", ".heif", ".jxl", ".jpg", ".tif"})
        EXPECT_TRUE(PassesCodecGate(extension, shipped.WICExt)) << extension;
}

TEST(DecodePicture, SourceDepthByExtension)
{
    // A BMP's and a TIFF's depth come from their headers, not from the decoded picture.
    const struct {
        const char* name;
        std::vector<uint8_t> head;
        int depth;
    } cases[] = {
        {"a.bmp", Bmp8Head(), 8}, {"a.tiff", Tiff48Head(), 48}, {"a.tif", Tiff48Head(), 48},
        {"a.jpg", {}, 24},        {"a.JPEG", {}, 24},           {"a.hdp", {}, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dispatcher d;
        d.Put(c.name, c.head);
        ASSERT_TRUE(d.Open(c.name));
        EXPECT_EQ(d.record.SourceDepth, c.depth);
        EXPECT_EQ(d.codecs.calls.back(), "codecs-path " + std::string(c.name));
        EXPECT_FALSE(d.state.FileBytes) << "the codec route reads the file itself";
    }
}

TEST(DecodePicture, GifFramesAndStills)
{
    Dispatcher d;
    d.Put("anim.gif");
    GifFrameMeta meta;
    meta.count = 3;
    meta.depth = 5;
    d.codecs.gif = meta;
    d.state = PictureState{};
    d.state.SubIndex = -1; // the last frame
    std::optional<Bitmap> bitmap = d.Load("anim.gif");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"gif-count", "gif-frame 2"}));
    EXPECT_EQ(d.state.SubIndex, 2);
    EXPECT_EQ(d.state.Frame.left, 2);
    EXPECT_EQ(d.state.Frame.delay, 100);
    EXPECT_EQ(d.state.HasAlpha, 1);
    EXPECT_EQ(bitmap->data()[0], 10 * 128 / 255) << "frames are premultiplied";
    EXPECT_EQ(d.record.SourceDepth, 5);
    EXPECT_EQ(d.record.width, 2);
    EXPECT_EQ(d.state.LastSubIndex, -1) << "animations keep no last index";
    EXPECT_TRUE(d.state.FileBytes) << "kept for the next frame";

    d.state.SubIndex = 3; // one past the end wraps to the first
    ASSERT_TRUE(d.Load("anim.gif"));
    EXPECT_EQ(d.state.SubIndex, 0);
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"gif-frame 0"})) << "the file is walked once";

    // One frame: the codec layer decodes the file, the GIF rule still gives the depth.
    meta.count = 1;
    meta.depth = 2;
    d.codecs.gif = meta;
    ASSERT_TRUE(d.Open("anim.gif"));
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"gif-count", "gif-info 0", "codecs-path anim.gif"}));
    EXPECT_EQ(d.record.SourceDepth, 2);
    EXPECT_EQ(d.state.HasAlpha, 0);
}

TEST(DecodePicture, PngStillsAndApngFrames)
{
    Dispatcher d;
    d.Put("still.png");
    ApngMeta still;
    still.depth = 8; // e.g. a truecolour PNG with a suggested palette
    still.info.background = -1;
    d.codecs.apng = still;
    ASSERT_TRUE(d.Open("still.png"));
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"apng-parse 0", "codecs-path still.png"}));
    EXPECT_EQ(d.record.SourceDepth, 8);
    EXPECT_EQ(d.state.Frame.background, 0);

    ApngMeta anim;
    anim.animated = true;
    anim.frameCount = 4;
    anim.depth = 32;
    anim.info.code = -9;
    d.codecs.apng = anim;
    d.state = PictureState{};
    d.state.SubIndex = -1;
    d.Put("anim.apng");
    std::optional<Bitmap> bitmap = d.Load("anim.apng");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"apng-parse 3", "apng-frame 3"}));
    EXPECT_EQ(d.state.SubIndex, 3) << "the last frame, wrapped before it is asked for";
    EXPECT_EQ(d.state.HasAlpha, 1);
    EXPECT_EQ(d.record.SourceDepth, 32);
}

TEST(DecodePicture, WebPAndIcons)
{
    for (bool alpha : {true, false}) {
        Dispatcher d;
        d.Put("a.webp");
        WebPFrame frame;
        frame.bitmap = *Bitmap::Create(3, 1);
        frame.bitmap.data()[0] = 200;
        frame.bitmap.data()[3] = alpha ? 128 : 255;
        frame.hasAlpha = alpha;
        frame.info.delay = 70;
        d.codecs.webp = std::move(frame);
        std::optional<Bitmap> bitmap = d.Open("a.webp");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(d.record.width, 3);
        EXPECT_EQ(d.record.SourceDepth, alpha ? 32 : 24);
        EXPECT_EQ(d.state.HasAlpha, alpha ? 1 : 0);
        EXPECT_EQ(bitmap->data()[0], alpha ? 200 * 128 / 255 : 200);
        EXPECT_EQ(d.state.Frame.delay, 70);
    }

    Dispatcher d;
    d.Put("a.ico");
    d.codecs.iconWorks = true;
    d.codecs.iconCount = 3;
    d.state.SubIndex = -1;
    std::optional<Bitmap> bitmap = d.Load("a.ico");
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(d.state.SubIndex, 2);
    EXPECT_EQ(d.state.LastSubIndex, 2);
    EXPECT_EQ(d.record.SourceDepth, 4);
    EXPECT_EQ(d.state.HasAlpha, 1);
    EXPECT_EQ(bitmap->data()[4], 200 * 128 / 255);
    // A broken icon falls through to the codec layer (".ico" passes the gate by ".icon").
    d.codecs.iconWorks = false;
    ASSERT_TRUE(d.Open("a.ico"));
    EXPECT_EQ(d.codecs.calls.back(), "codecs-path a.ico");
    EXPECT_EQ(d.record.SourceDepth, 32);
}

TEST(DecodePicture, TiffPagesAreSubItems)
{
    Dispatcher d;
    d.Put("a.tif");
    d.codecs.tiffPages = 3;
    const struct {
        int ask, shown;
    } steps[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.ask);
        d.state.SubIndex = s.ask;
        std::optional<Bitmap> bitmap = d.Load("a.tif");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(d.state.SubIndex, s.shown);
        EXPECT_EQ(d.state.LastSubIndex, 2);
        EXPECT_EQ(bitmap->data()[0], s.shown); // the page's own pixels
        EXPECT_EQ(d.record.SourceDepth, 16) << "the page's depth, not the first directory's";
        EXPECT_TRUE(d.state.FileBytes);
    }
    // A one-page file is the codec layer's, its depth the first directory's; a gated-out
    // extension is nobody's.
    d.codecs.tiffPages = 1;
    d.Put("a.tif", Tiff48Head());
    ASSERT_TRUE(d.Open("a.tif"));
    EXPECT_EQ(d.state.LastSubIndex, -1);
    EXPECT_EQ(d.codecs.calls, (std::vector<std::string>{"tiff-pages", "codecs-path a.tif"}));
    EXPECT_EQ(d.record.SourceDepth, 48);
    EXPECT_FALSE(d.state.FileBytes);
    d.codecs.tiffPages = 3;
    d.settings.WICExt = ".png";
    EXPECT_FALSE(d.Open("a.tif"));
    EXPECT_TRUE(d.codecs.calls.empty());
}

TEST(DecodePicture, AlphaOnlyWhenItMeansSomething)
{
    const struct {
        uint8_t a0, a1;
        int hasAlpha;
        uint8_t blue;
    } cases[] = {{0, 0, 0, 10}, {255, 255, 0, 10}, {128, 255, 1, 10 * 128 / 255}};
    for (const auto& c : cases) {
        Dispatcher d;
        WriteFile(d.files.File("a.bmp"), TwoPixelFile({10, 20, 30, c.a0}, {40, 50, 60, c.a1}));
        std::optional<Bitmap> bitmap = d.Open("a.bmp");
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(d.state.HasAlpha, c.hasAlpha);
        EXPECT_EQ(bitmap->data()[0], c.blue);
    }
}

TEST(ApplyExifOrientation, SetsRotationOnlyWithExifOn)
{
    Dispatcher d;
    d.Put("b.png");
    d.settings.Exif = true;
    d.Put("a.jpg", ExifHead(6));
    ASSERT_TRUE(d.Open("a.jpg"));
    EXPECT_EQ(d.settings.Rotation, 90);
    EXPECT_FALSE(d.settings.Mirror);

    ASSERT_TRUE(d.Open("b.png")); // the next picture has none: the rotation is reset
    EXPECT_EQ(d.settings.Rotation, 0);

    d.settings.Rotation = 180; // a value outside the table changes nothing
    d.Put("a.jpg", ExifHead(0x1234));
    ASSERT_TRUE(d.Open("a.jpg"));
    EXPECT_EQ(d.settings.Rotation, 180);

    d.settings.Exif = false; // off: the user's rotation carries over
    d.Put("a.jpg", ExifHead(7));
    ASSERT_TRUE(d.Open("a.jpg"));
    EXPECT_EQ(d.settings.Rotation, 180);
    EXPECT_FALSE(d.settings.Mirror);
}
