#include "viewer/imaging/tests/test_support.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"
#include "plugin_api/plugin_api.h"

namespace lumo::test {

std::optional<Bitmap> SystemLoader::Open(const std::string& path, int subIndex)
{
    Imaging imaging{*codecs, plugins, &*temp, nullptr, &colours};
    state = PictureState{};
    state.SubIndex = subIndex;
    record = PictureRecord{};
    return LoadPicture(imaging, record, Wide(path), settings, state, +1);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

namespace {
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

std::vector<uint8_t> TdibFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits)
{
    std::vector<uint8_t> out = {'T', 'D', 'I', 'B'};
    Put32(out, static_cast<uint32_t>(info.size()));
    Put32(out, static_cast<uint32_t>(bits.size()));
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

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
    const uint32_t rows[2][2] = {{bottomLeft, bottomRight}, {topLeft, topRight}};
    for (const auto& row : rows) {
        for (uint32_t rgb : row) {
            bits.push_back(static_cast<uint8_t>(rgb));
            bits.push_back(static_cast<uint8_t>(rgb >> 8));
            bits.push_back(static_cast<uint8_t>(rgb >> 16));
        }
        bits.push_back(0);
        bits.push_back(0);
    }
    return TdibFile(DibHeader(2, 2, 24), bits);
}

std::vector<uint8_t> TarcFile(const std::vector<ArchiveMember>& members)
{
    std::vector<uint8_t> out = {'T', 'A', 'R', 'C'};
    Put32(out, static_cast<uint32_t>(members.size()));
    for (const ArchiveMember& m : members) {
        out.push_back(static_cast<uint8_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        const uint64_t listed = m.listedSize ? m.listedSize : m.data.size();
        Put32(out, static_cast<uint32_t>(listed));
        Put32(out, static_cast<uint32_t>(listed >> 32));
        Put32(out, static_cast<uint32_t>(m.data.size()));
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    return out;
}

void InstallPlugin(const fs::path& folder, const std::string& builtName, const std::string& asName)
{
    fs::copy_file(fs::path(LUMO_TEST_PLUGIN_DIR) / (builtName + ".sph"),
                  folder / (asName.empty() ? builtName + ".sph" : asName),
                  fs::copy_options::overwrite_existing);
}

PluginLog::PluginLog() : path_(dir_.File("calls.log"))
{
    setenv("LUMO_TEST_PLUGIN_LOG", path_.c_str(), 1);
}
PluginLog::~PluginLog()
{
    unsetenv("LUMO_TEST_PLUGIN_LOG");
}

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
std::optional<Bitmap> TwoPixels(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 11 || std::memcmp(bytes.data(), "TWO", 3) != 0)
        return std::nullopt;
    std::optional<Bitmap> b = Bitmap::Create(2, 1);
    std::memcpy(b->data(), bytes.data() + 3, 8);
    return b;
}
} // namespace

std::optional<Bitmap> FakeCodecs::DecodeFile(const std::string& path, const DecodeOptions&) const
{
    calls.push_back("codecs-path " + fs::path(path).filename().string());
    return TwoPixels(ReadFile(path));
}

std::optional<Bitmap> FakeCodecs::DecodeBytes(Bytes bytes) const
{
    calls.push_back("codecs-memory");
    return TwoPixels(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

uint32_t FakeCodecs::ReadExifOrientation(Bytes) const
{
    calls.push_back("exif");
    return orientation;
}

bool FakeCodecs::OrientationToView(uint32_t value, int& rotation, bool& mirror) const
{
    switch (value) {
    case 0:
    case 1:
        rotation = 0, mirror = false;
        return true;
    case 6:
        rotation = 90, mirror = false;
        return true;
    case 7:
        rotation = 270, mirror = true;
        return true;
    default:
        return false;
    }
}

int FakeCodecs::BmpSourceDepth(const std::string&) const
{
    calls.push_back("bmp-depth");
    return bmpDepth;
}

int FakeCodecs::TiffSourceDepth(const std::string&) const
{
    calls.push_back("tiff-depth");
    return tiffDepth;
}

std::optional<GifFrameMeta> FakeCodecs::ReadGifFrameInfo(Bytes, const GifIndex&, int frame) const
{
    calls.push_back("gif-info " + std::to_string(frame));
    if (!gif)
        return std::nullopt;
    GifFrameMeta meta = *gif;
    meta.info.left = frame; // tells the test which frame's metadata arrived
    return meta;
}

std::optional<GifFrameFile> FakeCodecs::BuildGifFrame(Bytes, const GifIndex&, int frame) const
{
    calls.push_back("gif-frame " + std::to_string(frame));
    return GifFrameFile{.bytes = TwoPixelFile({10, 20, 30, 128}, {1, 2, 3, 255}), .delay = 100};
}

int FakeCodecs::ApngFrameCount(Bytes) const
{
    return apng && apng->animated ? apng->frameCount : 0;
}

std::optional<ApngMeta> FakeCodecs::ParseApngChunks(Bytes, int frame) const
{
    calls.push_back("apng-parse " + std::to_string(frame));
    return apng;
}

std::optional<std::vector<uint8_t>> FakeCodecs::BuildApngFrame(Bytes, int frame, int code) const
{
    calls.push_back("apng-frame " + std::to_string(frame) + " " + std::to_string(code));
    return TwoPixelFile({10, 20, 30, 128}, {1, 2, 3, 255});
}

int FakeCodecs::WebPFrameCount(Bytes) const
{
    return webp ? webp->frameCount : 0;
}

std::optional<WebPFrame> FakeCodecs::DecodeWebPFrame(Bytes, int index) const
{
    calls.push_back("webp " + std::to_string(index));
    auto& self = const_cast<FakeCodecs&>(*this);
    if (!self.webp)
        return std::nullopt;
    std::optional<WebPFrame> out = std::move(self.webp);
    self.webp.reset();
    return out;
}

int FakeCodecs::IconImageCount(Bytes) const
{
    return iconCount;
}

std::optional<DecodedFrame> FakeCodecs::PickIconImage(Bytes, int index) const
{
    calls.push_back("icon " + std::to_string(index));
    if (!iconWorks)
        return std::nullopt;
    DecodedFrame image;
    image.bitmap = *Bitmap::Create(2, 1);
    const uint8_t px[8] = {100, 100, 100, 0, 200, 100, 50, 128};
    std::memcpy(image.bitmap.data(), px, 8);
    image.frameCount = iconCount;
    image.depth = 4;
    return image;
}

int FakeCodecs::TiffPageCount(const std::string&) const
{
    calls.push_back("tiff-pages");
    return tiffPages;
}

std::optional<DecodedFrame> FakeCodecs::PickTiffPage(Bytes, int index) const
{
    calls.push_back("tiff-page " + std::to_string(index));
    DecodedFrame page;
    page.bitmap = *Bitmap::Create(1, 1);
    const uint8_t px[4] = {static_cast<uint8_t>(index), 0, 0, 255};
    std::memcpy(page.bitmap.data(), px, 4);
    page.frameCount = tiffPages;
    page.depth = 16;
    return page;
}

std::u16string Wide(const std::string& path)
{
    return WidePath(path);
}

} // namespace lumo::test
