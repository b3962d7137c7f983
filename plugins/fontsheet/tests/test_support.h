// Shared helpers of the fontsheet tests: fixture paths and file bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumo::fontsheet_test {

// Locates fixtures and installed fonts for the tests and moves whole files between disk and
// memory. A file that cannot be read comes back as an empty result, not as an error, so callers
// check the size.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

inline std::string Fixture(const std::string& name)
{
    return std::string(FONTSHEET_FIXTURES) + "/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // Opening at the end makes tellg() the file's size; a file that does not open gives 0 bytes,
    // and the seek and read then do nothing.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A binary PPM (P6, maxval 255) as 0xRRGGBB pixels; empty when the file is not one.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;
};

inline Picture ReadPpm(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Picture picture;
    int maxval = 0;
    if (!(in >> magic >> picture.width >> picture.height >> maxval) || magic != "P6" || maxval != 255)
        return {};
    // Exactly one whitespace byte separates maxval from the pixels; left unread, it would shift
    // every channel by one.
    in.get();
    std::vector<uint8_t> bytes(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in)
        return {};
    // Bytes 12 34 56 (hex) become 0x123456; rows run from the top, so pixel (x, y) is rgb[y *
    // width + x].
    for (size_t i = 0; i < bytes.size(); i += 3)
        picture.rgb.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    return picture;
}

} // namespace lumo::fontsheet_test
