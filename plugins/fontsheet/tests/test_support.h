// Shared helpers of the fontsheet tests: fixture paths and file bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lumo::fontsheet_test {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// FONTSHEET_FIXTURES must be defined as a string literal by the build.
inline std::string Fixture(const std::string& name)
{
    return std::string(FONTSHEET_FIXTURES) + "/" + name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    // Opened at the end, so that tellg gives the file size before the read starts from the front.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // A file that cannot be opened gives an empty vector and no error.
    std::vector<uint8_t> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Replaces an existing file; a failed write is not reported.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace lumo::fontsheet_test
