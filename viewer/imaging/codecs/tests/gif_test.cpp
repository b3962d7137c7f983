#include <cstring>
#include <map>
#include <sstream>

#include "viewer/imaging/codecs/codecs_internal.h"
#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo {
namespace {

namespace fs = std::filesystem;

using test::Conf;
using test::ReadConf;
using test::Split;

// Expected canvas of a frame as RGBA bytes (w * h * 4), from its .rgba or .png file.
std::vector<uint8_t> ExpectedRgba(const fs::path& dir, const std::map<std::string, std::string>& frame)
{
    if (frame.count("pixels"))
        return test::ReadBytes(dir / frame.at("pixels"));
    const auto png = DecodeFile((dir / frame.at("image")).string());
    std::vector<uint8_t> out;
    if (png)
        for (size_t i = 0; i < png->sizeBytes(); i += 4) {
            const uint8_t* p = png->data() + i;
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    return out;
}

// Every opaque pixel that the frame draws is what the suite's canvas shows there; frame 0 on its
// own is the whole first canvas, transparent where it does not reach.
void CheckFrame(const std::string& name, const Bitmap& frame, const FrameInfo& rect, int canvasW, int canvasH,
                const std::vector<uint8_t>& want, bool whole)
{
    ASSERT_EQ(want.size(), static_cast<size_t>(canvasW) * canvasH * 4) << name;
    int mismatches = 0;
    for (int y = 0; y < canvasH; ++y)
        for (int x = 0; x < canvasW; ++x) {
            const uint8_t* w = &want[(static_cast<size_t>(y) * canvasW + x) * 4];
            const int fx = x - rect.left, fy = y - rect.top;
            const bool inside = fx >= 0 && fy >= 0 && fx < frame.width() && fy < frame.height();
            const auto p = inside ? test::Px(frame, fx, fy) : std::array<int, 4>{0, 0, 0, 0};
            if (p[3] == 0) {
                mismatches += whole && w[3] != 0;
                continue;
            }
            mismatches += p[2] != w[0] || p[1] != w[1] || p[0] != w[2] || p[3] != w[3];
        }
    EXPECT_EQ(mismatches, 0) << name;
}

TEST(GifSuite, FramesDelaysAndLoopCountsMatchTheConfFiles)
{
    const fs::path dir = test::TestData() / "gif-suite" / "test-suite";
    int files = 0, checkedFrames = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".conf")
            continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        const Conf conf = ReadConf(entry.path());
        const auto& config = conf.at("config");
        const auto bytes = test::ReadBytes(dir / config.at("input"));
        const auto frames = Split(config.at("frames"));
        const auto meta = ReadGifFrameInfo(Bytes(bytes), 0);
        const auto first = DecodeBytes(Bytes(bytes));
        ++files;
        // The suite counts a plain-text block as drawing the image after it away; a decoder that
        // does not render text shows that image.
        if (frames.empty()) {
            // The suite expects nothing drawable (broken data or an empty screen).
            EXPECT_TRUE(name == "plain-text" || !first || !meta || meta->info.width == 0 ||
                        meta->info.height == 0 || std::stoi(config.at("width")) == 0 ||
                        std::stoi(config.at("height")) == 0);
            continue;
        }
        ASSERT_TRUE(meta);
        if (meta->count == 0) {
            EXPECT_FALSE(first); // a screen without images: nothing for a decoder to give
            continue;
        }
        EXPECT_GE(meta->count, static_cast<int>(frames.size()));
        const int w = std::stoi(config.at("width")), h = std::stoi(config.at("height"));
        if (w * h > 1 << 20)
            continue; // the 65535-wide screens: the frame itself is small
        const std::string loop = config.at("loop-count");
        const auto built = BuildGifFrame(Bytes(bytes), 0);
        ASSERT_TRUE(built);
        EXPECT_EQ(built->loopCount, loop == "infinite" ? 0 : std::stoi(loop));

        if (meta->count != static_cast<int>(frames.size()))
            continue; // several images make one shown frame there
        // giflib stops at a full code table that goes on without a clear code.
        if (name == "max-codes") {
            EXPECT_FALSE(first);
            continue;
        }
        ASSERT_TRUE(first);
        {
            CheckFrame(name + " frame 0", *first, meta->info, w, h, ExpectedRgba(dir, conf.at(frames[0])),
                       true);
            ++checkedFrames;
        }
        for (size_t k = 0; k < frames.size(); ++k) {
            const auto single = BuildGifFrame(Bytes(bytes), static_cast<int>(k));
            ASSERT_TRUE(single);
            const auto& section = conf.at(frames[k]);
            const int delay = section.count("delay") ? std::stoi(section.at("delay")) * 10 : 0;
            EXPECT_EQ(single->delay, delay <= 20 ? 100 : delay) << k;
            const auto km = ReadGifFrameInfo(Bytes(bytes), static_cast<int>(k));
            ASSERT_TRUE(km);
            const auto bmp = DecodeBytes(Bytes(single->bytes));
            if (!bmp)
                continue; // an empty image
            EXPECT_EQ(bmp->width(), km->info.width);
            EXPECT_EQ(bmp->height(), km->info.height);
            CheckFrame(name + " frame " + std::to_string(k), *bmp, km->info, w, h, ExpectedRgba(dir, section),
                       k == 0);
            ++checkedFrames;
        }
    }
    EXPECT_EQ(files, 84);
    EXPECT_GT(checkedFrames, 80);
}

// ---- hand-built GIFs for the metadata rules ------------------------------------------------

struct GifBuilder {
    std::vector<uint8_t> out;
    explicit GifBuilder(uint8_t screenFlags = 0xF1, uint8_t background = 1)
    {
        const uint8_t head[] = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, screenFlags, background, 0};
        out.assign(head, head + 13);
        if (screenFlags & 0x80)
            for (int i = 0; i < (2 << (screenFlags & 7)); ++i)
                out.insert(out.end(), {static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i * 20),
                                       static_cast<uint8_t>(i * 30)});
    }
    void Control(uint8_t packed, uint16_t delay)
    {
        out.insert(out.end(), {0x21, 0xF9, 4, packed, static_cast<uint8_t>(delay),
                               static_cast<uint8_t>(delay >> 8), 0, 0});
    }
    // A 1 x 1 image at (x, y) of colour index 1, with an optional 2-entry local table.
    void Image(uint8_t x, uint8_t y, bool local = false)
    {
        out.insert(out.end(), {0x2C, x, 0, y, 0, 1, 0, 1, 0, static_cast<uint8_t>(local ? 0x80 : 0)});
        if (local)
            out.insert(out.end(), {9, 8, 7, 6, 5, 4});
        out.insert(out.end(), {2, 2, 0x4C, 0x01, 0}); // LZW: clear, 1, end
    }
};

// The decoder object walks the file once and gives each frame as its stand-alone file decodes,
// with the facts of its blocks; a still comes whole.
TEST(GifFrames, DecoderObjectGivesEveryFrame)
{
    const fs::path dir = test::TestData() / "gif-suite" / "test-suite";
    int animations = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".gif")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        const SharedBytes bytes = std::make_shared<const std::vector<uint8_t>>(test::ReadBytes(entry.path()));
        const std::unique_ptr<Decoder> decoder = codec::CreateGifDecoder(bytes);
        const auto first = ReadGifFrameInfo(Bytes(*bytes), 0);
        ASSERT_EQ(decoder->count(), first ? first->count : 0);
        if (decoder->count() < 2) {
            const std::optional<Bitmap> still = DecodeBytes(Bytes(*bytes));
            const std::optional<DecodedFrame> frame = decoder->Decode(0);
            ASSERT_EQ(frame.has_value(), first && still.has_value());
            if (frame) {
                EXPECT_EQ(test::Px(frame->bitmap, 0, 0), test::Px(*still, 0, 0));
            }
            continue;
        }
        ++animations;
        for (int index = decoder->count() - 1; index >= 0; --index) {
            SCOPED_TRACE(index);
            const auto meta = ReadGifFrameInfo(Bytes(*bytes), index);
            const auto built = BuildGifFrame(Bytes(*bytes), index);
            ASSERT_TRUE(meta && built);
            const std::optional<Bitmap> want = DecodeBytes(Bytes(built->bytes));
            const std::optional<DecodedFrame> frame = decoder->Decode(index);
            ASSERT_EQ(frame.has_value(), want.has_value());
            const std::optional<FrameFacts> facts = decoder->Facts(index);
            ASSERT_TRUE(facts);
            EXPECT_EQ(facts->depth, meta->depth);
            if (!frame)
                continue;
            EXPECT_EQ(frame->bitmap.width(), want->width());
            EXPECT_EQ(frame->bitmap.height(), want->height());
            EXPECT_EQ(std::memcmp(frame->bitmap.data(), want->data(), want->sizeBytes()), 0);
            EXPECT_EQ(frame->info.left, meta->info.left);
            EXPECT_EQ(frame->info.code, meta->info.code);
            EXPECT_EQ(frame->info.delay, built->delay);
            EXPECT_EQ(frame->info.loopCount, built->loopCount);
            EXPECT_EQ(frame->depth, meta->depth);
        }
    }
    EXPECT_GT(animations, 5);
}

TEST(GifFrames, DisposalBackgroundDepthAndDelayRules)
{
    GifBuilder g(0xA1, 1); // global table of 4, colour resolution 3
    g.out.insert(g.out.end(),
                 {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 2, 0, 0});
    g.Control(0x08, 2); // disposal 2, 20 ms
    g.Image(0, 0);
    g.Control(0x0C, 3); // disposal 3, 30 ms
    g.Image(1, 2);
    g.out.insert(g.out.end(), {0x21, 0xFE, 3, 'a', 'b', 'c', 0}); // comment
    g.Control(0x04, 0);                                           // disposal 1
    g.Image(3, 3);
    g.out.insert(g.out.end(), {0x21, 0x99, 2, 0, 0, 0}); // unknown label: skipped
    g.Image(2, 1);                                       // no control extension
    g.out.push_back(0x3B);

    const struct {
        int left, top, code, background, delay;
    } want[] = {
        {0, 0, 2, 10 | 20 << 8 | 30 << 16, 100}, {1, 2, 3, -1, 30}, {3, 3, 1, -1, 100}, {2, 1, 0, -1, 100}};
    for (int k = 0; k < 4; ++k) {
        const auto meta = ReadGifFrameInfo(Bytes(g.out), k);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->count, 4);
        EXPECT_EQ(meta->depth, 3);
        EXPECT_EQ(meta->info.left, want[k].left) << k;
        EXPECT_EQ(meta->info.top, want[k].top) << k;
        EXPECT_EQ(meta->info.width, 1);
        EXPECT_EQ(meta->info.code, want[k].code) << k;
        EXPECT_EQ(meta->info.background, want[k].background) << k;
        const auto single = BuildGifFrame(Bytes(g.out), k);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->delay, want[k].delay) << k;
        EXPECT_EQ(single->loopCount, 2);
        const auto bmp = DecodeBytes(Bytes(single->bytes));
        ASSERT_TRUE(bmp);
        EXPECT_EQ(test::Px(*bmp, 0, 0), (std::array<int, 4>{30, 20, 10, 255})) << k;
    }
    EXPECT_FALSE(BuildGifFrame(Bytes(g.out), 4));

    // Colour resolution 1: the depth comes from the frame's local table; the background index
    // is looked up in the first image's local table.
    GifBuilder l(0x00, 1);
    l.Control(0x08, 0);
    l.Image(0, 0, true);
    l.out.push_back(0x3B);
    const auto meta = ReadGifFrameInfo(Bytes(l.out), 0);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->depth, 1);
    EXPECT_EQ(meta->info.background, 6 | 5 << 8 | 4 << 16);

    // Truncation keeps the complete frames; a broken header gives nothing.
    for (size_t cut = 0; cut < g.out.size(); ++cut) {
        const auto partial = ReadGifFrameInfo(Bytes(g.out.data(), cut), 0);
        if (cut < 13 + 12)
            EXPECT_FALSE(partial) << cut;
        else
            ASSERT_TRUE(partial) << cut;
    }
    const auto cutInFrame = ReadGifFrameInfo(Bytes(g.out.data(), g.out.size() - 4), 0);
    ASSERT_TRUE(cutInFrame);
    EXPECT_EQ(cutInFrame->count, 3);

    // An index walked once serves every frame; used with bytes it does not fit (a shorter
    // copy), the frames that lie past their end give nothing instead of reading beyond it.
    const auto index = IndexGif(Bytes(g.out));
    ASSERT_TRUE(index);
    ASSERT_EQ(index->frames.size(), 4u);
    const Bytes shorter(g.out.data(), index->frames[2].end - 1);
    EXPECT_TRUE(BuildGifFrame(shorter, *index, 1));
    EXPECT_FALSE(BuildGifFrame(shorter, *index, 2));
    EXPECT_FALSE(ReadGifFrameInfo(shorter, *index, 3));
    EXPECT_TRUE(ReadGifFrameInfo(shorter, *index, 1));
}

TEST(GifFrames, LoopCountComesOnlyFromLoopingExtensions)
{
    GifBuilder g;
    g.out.insert(g.out.end(),
                 {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 5, 0, 0});
    // An XMP packet after it has other bytes where the count would be.
    g.out.insert(g.out.end(), {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 3, '<',
                               '?', 'x', 0});
    g.Image(0, 0);
    g.out.push_back(0x3B);
    const auto built = BuildGifFrame(Bytes(g.out), 0);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->loopCount, 5);
}

} // namespace
} // namespace lumo
