// Shared helpers of the imaging tests: scratch folders, files, plug-in folders and decoder entries
// that record what the dispatcher asked of them.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/loader.h"

namespace lumo::test {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);

// The real loader with the system's codecs and colour management as the viewer starts with it: a
// folder for the files a test writes, a private temporary folder, and whatever plug-ins the test
// loads into `plugins`.
struct SystemLoader {
    ScratchFolder files, tempRoot;
    ColourManagement colours;
    PluginList plugins;
    std::optional<TempFolder> temp = TempFolder::CreateAt(tempRoot.Path() / "Lumo");
    ViewerSettings settings;
    PictureState state;
    PictureRecord record;

    // Loads `path` afresh, the way the window does when it steps forwards onto it.
    std::optional<Bitmap> Open(const std::string& path, int subIndex = 0);
};

// A "TDIB" file for the test plug-ins: the information block and the pixel block as given.
std::vector<uint8_t> TdibFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits);
// A BITMAPINFOHEADER (+ palette) of that shape.
std::vector<uint8_t> DibHeader(int width, int height, int bitCount, uint32_t colorsUsed = 0,
                               uint32_t compression = 0);
// A 2x2 24-bit picture whose pixels are given top row first as 0xRRGGBB.
std::vector<uint8_t> Tdib24(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight);

struct ArchiveMember {
    std::string name;
    std::vector<uint8_t> data;
    uint64_t listedSize = 0; // 0: the data's size
};
std::vector<uint8_t> TarcFile(const std::vector<ArchiveMember>& members);

// A folder holding copies of the named test plug-ins (file name -> built plug-in name).
void InstallPlugin(const fs::path& folder, const std::string& builtName, const std::string& asName = "");

// The call log the test plug-ins write while it lives.
class PluginLog {
  public:
    PluginLog();
    ~PluginLog();
    std::vector<std::string> Lines() const;
    // Lines that contain `part`.
    std::vector<std::string> Matching(const std::string& part) const;
    void Clear() const;

  private:
    ScratchFolder dir_;
    std::string path_;
};

// Decoder entries that record every call the dispatcher makes through them. The whole-file
// decode gives a 2x1 picture for files that end in "TWO" and its two pixels as BGRA (so a file may
// start with a real header that the depth and Exif readers look at); the decoder objects of the
// frame, page and icon routes answer as configured.
class FakeCodecs {
  public:
    FakeCodecs();
    FakeCodecs(const FakeCodecs&) = delete;
    FakeCodecs& operator=(const FakeCodecs&) = delete;

    std::span<const DecoderEntry> decoders() const { return entries_; }

    mutable std::vector<std::string> calls;
    std::optional<GifFrameMeta> gif;
    std::optional<ApngMeta> apng;
    std::optional<WebPFrame> webp; // moved out on first use
    bool iconWorks = false;
    int iconCount = 1;
    int tiffPages = 1; // pages of every .tif; each page's picture is 1x1 of blue = page number

  private:
    std::vector<DecoderEntry> entries_;
};

// A file that FakeCodecs' whole-file decode turns into two pixels (BGRA each).
std::vector<uint8_t> TwoPixelFile(std::array<uint8_t, 4> first, std::array<uint8_t, 4> second);

std::u16string Wide(const std::string& path);

} // namespace lumo::test
