#include "viewer/imaging/tests/test_support.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace lumo::test {

// Starts from a fresh state and record, so nothing of the previous picture leaks into the next
// load, but keeps `settings`: tests rely on the rotation and mirroring left there carrying over.
// `temp` is dereferenced unchecked, so it must hold a folder.
std::optional<Bitmap> SystemLoader::Open(const std::string& path, int subIndex)
{
    Imaging imaging{plugins, &*temp, nullptr, &colours};
    state = PictureState{};
    state.SubIndex = subIndex;
    record = PictureRecord{};
    return LoadPicture(imaging, record, Wide(path), settings, state, +1);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The stream closes on return, so a ReadFile or an outside command run next finds the whole
    // content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
// Lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

// Layout: the tag at 0, the two block sizes at 4 and 8, the information block at 12 and the pixels
// right behind it, at 12 + info.size().
std::vector<uint8_t> TdibFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> out = {'T', 'D', 'I', 'B'};
    Put32(out, static_cast<uint32_t>(info.size()));
    Put32(out, static_cast<uint32_t>(bits.size()));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

// Returns the bare header. `colorsUsed` is merely recorded in it, so a caller that wants a palette
// has to append the entries itself. Fields not set here stay zero.
std::vector<uint8_t> DibHeader(int width, int height, int bitCount, uint32_t colorsUsed, uint32_t compression)
{
    BitmapInfoHeader h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    h.biCompression = compression;
    h.biClrUsed = colorsUsed;
    std::vector<uint8_t> out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    return out;
}

std::vector<uint8_t> Tdib24(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight)
{
    // Bottom-up rows of 6 bytes padded to 8.
    std::vector<uint8_t> bits;
    // A positive height means the bottom row is stored first, hence the swapped order.
    const uint32_t rows[2][2] = {{bottomLeft, bottomRight}, {topLeft, topRight}};
    for (const auto& row : rows) {
        for (uint32_t rgb : row) {
            // Blue goes first: 0xFF2010 is stored as 10 20 FF.
            bits.push_back(static_cast<uint8_t>(rgb));
            bits.push_back(static_cast<uint8_t>(rgb >> 8));
            bits.push_back(static_cast<uint8_t>(rgb >> 16));
        }
        bits.push_back(0);
        bits.push_back(0);
    }
    return TdibFile(DibHeader(2, 2, 24), bits);
}

// After the tag and the member count, a member is a length byte, its name, the listed size in 64
// bits, the stored size in 32 bits and the data. The single length byte limits names to 255 bytes.
std::vector<uint8_t> TarcFile(const std::vector<ArchiveMember>& members)
{
    std::vector<uint8_t> out = {'T', 'A', 'R', 'C'};
    Put32(out, static_cast<uint32_t>(members.size()));
    for (const ArchiveMember& m : members) {
        out.push_back(static_cast<uint8_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        // Lets the listing claim a size other than that of the data stored. Since 0 selects the
        // real size, a listed size of 0 cannot be given for a member that has data.
        const uint64_t listed = m.listedSize ? m.listedSize : m.data.size();
        // Low half first: a listed size of 0x100000002 is written as 02 00 00 00 01 00 00 00.
        Put32(out, static_cast<uint32_t>(listed));
        Put32(out, static_cast<uint32_t>(listed >> 32));
        Put32(out, static_cast<uint32_t>(m.data.size()));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    return out;
}

// `asName` is taken whole, extension included; ".sph" is added just to the built name. The folder
// must exist already, and a failed copy throws.
void InstallPlugin(const fs::path& folder, const std::string& builtName, const std::string& asName)
{
    fs::copy_file(fs::path(LUMO_TEST_PLUGIN_DIR) / (builtName + ".sph"),
                  folder / (asName.empty() ? builtName + ".sph" : asName),
                  fs::copy_options::overwrite_existing);
}

// `path_` is made from `dir_`, so `dir_` has to stay declared before it. The variable belongs to
// the whole process: a second log alive at the same time would take over the calls, and the first
// one destroyed would unset it for both.
PluginLog::PluginLog() : path_(dir_.File("calls.log"))
{
    setenv("LUMO_TEST_PLUGIN_LOG", path_.c_str(), 1);
}
PluginLog::~PluginLog()
{
    unsetenv("LUMO_TEST_PLUGIN_LOG");
}

// Reads the file anew on each call, so it shows the calls made so far; no file yet means no lines.
std::vector<std::string> PluginLog::Lines() const
{
    std::vector<std::string> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> PluginLog::Matching(const std::string& part) const
{
    std::vector<std::string> out;
    for (const std::string& line : Lines()) {
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    }
    return out;
}

// Deletes the file rather than emptying it, which Lines() reads as no calls.
void PluginLog::Clear() const
{
    std::remove(path_.c_str());
}

std::vector<uint8_t> TwoPixelFile(std::array<uint8_t, 4> first, std::array<uint8_t, 4> second)
{
    std::vector<uint8_t> out = {'T', 'W', 'O'};
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

namespace {
// Looks at the last 11 bytes alone, 3 of tag and 8 of pixels, so whatever header comes before them
// is ignored. The size test must stay first, or the offset would wrap below zero on shorter input.
std::optional<Bitmap> TwoPixels(Bytes bytes)
{
    if (bytes.size() < 11 || std::memcmp(bytes.data() + bytes.size() - 11, "TWO", 3) != 0)
        return std::nullopt;
    std::optional<Bitmap> b = Bitmap::Create(2, 1);
    std::memcpy(b->data(), bytes.data() + bytes.size() - 8, 8);
    return b;
}

// A frame of two pixels, the first half transparent.
DecodedFrame HalfClearFrame()
{
    // Carries the tag, so the unchecked dereference below always finds a picture.
    const std::vector<uint8_t> file = TwoPixelFile({10, 20, 30, 128}, {1, 2, 3, 255});
    DecodedFrame frame;
    frame.bitmap = *TwoPixels(Bytes(file));
    return frame;
}

// Reads the configuration at the time of the call, so a test may set `gif` after the decoder
// entries exist. With none set, it counts 0 frames and refuses both facts and frames.
class FakeGif final : public Decoder {
  public:
    explicit FakeGif(const FakeCodecs& fake, std::vector<std::string>& calls) : fake_(fake), calls_(calls) {}
    std::optional<FrameFacts> Facts(int index) override
    {
        calls_.push_back("gif-info " + std::to_string(index));
        if (!fake_.gif)
            return std::nullopt;
        FrameFacts facts{
            .info = fake_.gif->info, .depth = fake_.gif->depth, .animated = fake_.gif->count >= 2};
        facts.info.left = index; // tells the test which frame's facts arrived
        return facts;
    }

  private:
    int CountFrames() override
    {
        calls_.push_back("gif-count");
        return fake_.gif ? fake_.gif->count : 0;
    }
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        calls_.push_back("gif-frame " + std::to_string(index));
        if (!fake_.gif)
            return std::nullopt;
        DecodedFrame frame = HalfClearFrame();
        frame.info = fake_.gif->info;
        // The same mark as in Facts, so a test can tell which frame was decoded. The fixed delay
        // replaces the configured one, which shows whether the timing came from the facts or from
        // the frame.
        frame.info.left = index;
        frame.info.delay = 100;
        frame.depth = fake_.gif->depth;
        return frame;
    }
    const FakeCodecs& fake_;
    std::vector<std::string>& calls_;
};

// Counting frames leaves no entry in the call list, and a still picture counts as 0 frames.
// DecodeFrame does not look at `apng`, so it gives a picture even when none is configured.
class FakePng final : public Decoder {
  public:
    explicit FakePng(const FakeCodecs& fake, std::vector<std::string>& calls) : fake_(fake), calls_(calls) {}
    std::optional<FrameFacts> Facts(int index) override
    {
        calls_.push_back("apng-parse " + std::to_string(index));
        if (!fake_.apng)
            return std::nullopt;
        return FrameFacts{
            .info = fake_.apng->info, .depth = fake_.apng->depth, .animated = fake_.apng->animated};
    }

  private:
    int CountFrames() override { return fake_.apng && fake_.apng->animated ? fake_.apng->frameCount : 0; }
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        calls_.push_back("apng-frame " + std::to_string(index));
        return HalfClearFrame();
    }
    const FakeCodecs& fake_;
    std::vector<std::string>& calls_;
};

class FakeWebP final : public Decoder {
  public:
    explicit FakeWebP(FakeCodecs& fake, std::vector<std::string>& calls) : fake_(fake), calls_(calls) {}

  private:
    int CountFrames() override { return fake_.webp ? fake_.webp->frameCount : 0; }
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        calls_.push_back("webp " + std::to_string(index));
        std::optional<WebPFrame> out = std::move(fake_.webp);
        // A moved-from optional still counts as holding a value; without the reset, CountFrames
        // would go on reporting frames and a second decode would return an emptied one instead of
        // nothing.
        fake_.webp.reset();
        return out;
    }
    FakeCodecs& fake_;
    std::vector<std::string>& calls_;
};

class FakeIcon final : public Decoder {
  public:
    explicit FakeIcon(const FakeCodecs& fake, std::vector<std::string>& calls) : fake_(fake), calls_(calls) {}

  private:
    // Reported even while `iconWorks` is false, so a test can have an icon that counts images and
    // then fails to decode.
    int CountFrames() override { return fake_.iconCount; }
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        calls_.push_back("icon " + std::to_string(index));
        if (!fake_.iconWorks)
            return std::nullopt;
        DecodedFrame image;
        image.bitmap = *Bitmap::Create(2, 1);
        // The colours are not premultiplied: the first pixel keeps 100s under alpha 0, and the
        // second has blue 200 above its alpha of 128.
        const uint8_t px[8] = {100, 100, 100, 0, 200, 100, 50, 128};
        std::memcpy(image.bitmap.data(), px, 8);
        image.frameCount = fake_.iconCount;
        image.depth = 4;
        return image;
    }
    const FakeCodecs& fake_;
    std::vector<std::string>& calls_;
};

class FakeTiff final : public Decoder {
  public:
    FakeTiff(const FakeCodecs& fake, std::vector<std::string>& calls, bool fromPath)
        : fake_(fake), calls_(calls), fromPath_(fromPath)
    {
    }

  private:
    int CountFrames() override
    {
        // Page counts are recorded just for decoders made from a path, which tells the two
        // creation routes apart in the call list.
        if (fromPath_)
            calls_.push_back("tiff-pages");
        return fake_.tiffPages;
    }
    std::optional<DecodedFrame> DecodeFrame(int index, const DecodeOptions&) override
    {
        calls_.push_back("tiff-page " + std::to_string(index));
        DecodedFrame page;
        page.bitmap = *Bitmap::Create(1, 1);
        // The page index is the blue value, so page 3 gives 3, 0, 0, 255; it wraps at 256.
        const uint8_t px[4] = {static_cast<uint8_t>(index), 0, 0, 255};
        std::memcpy(page.bitmap.data(), px, 4);
        page.frameCount = fake_.tiffPages;
        page.depth = 16;
        return page;
    }
    const FakeCodecs& fake_;
    std::vector<std::string>& calls_;
    bool fromPath_;
};

bool Anything(Bytes)
{
    return true;
}

} // namespace

// The callbacks keep `this` and a reference to `calls`, so they stay valid only while this object
// stays where it is; that is why it cannot be copied.
FakeCodecs::FakeCodecs()
{
    auto& log = calls;
    entries_ = {
        {.format = FormatId::Gif,
         .create = [this, &log](SharedBytes) { return std::make_unique<FakeGif>(*this, log); }},
        {.format = FormatId::Png,
         .create = [this, &log](SharedBytes) { return std::make_unique<FakePng>(*this, log); }},
        {.format = FormatId::WebP,
         .create = [this, &log](SharedBytes) { return std::make_unique<FakeWebP>(*this, log); }},
        {.format = FormatId::Ico,
         .create = [this, &log](SharedBytes) { return std::make_unique<FakeIcon>(*this, log); }},
        {.format = FormatId::Tiff,
         .create = [this, &log](SharedBytes) { return std::make_unique<FakeTiff>(*this, log, false); },
         .createFile = [this,
                        &log](const std::string&) { return std::make_unique<FakeTiff>(*this, log, true); }},
        // Every file reaches the whole-file decode, which records it.
        {.format = FormatId::Bmp,
         .sniff = Anything,
         .decode =
             [&log](Bytes bytes, const DecodeOptions&) {
                 log.push_back("codecs-memory");
                 return TwoPixels(bytes);
             },
         .decodeFile =
             [&log](const std::string& path, const DecodeOptions&) {
                 // The bare file name, so that expectations need not know the scratch folder.
                 log.push_back("codecs-path " + fs::path(path).filename().string());
                 // Must stay a named local: TwoPixels reads through a view of it and copies the
                 // pixels out before it goes.
                 const std::vector<uint8_t> file = ReadFile(path);
                 return TwoPixels(Bytes(file));
             }},
    };
}

std::u16string Wide(const std::string& path)
{
    return WidePath(path);
}

} // namespace lumo::test
