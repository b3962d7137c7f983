// Shared helpers of the codec tests: fixture files, a scratch folder, tools run at test time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/scratch_folder.h"
#include "viewer/imaging/codecs/codecs.h"

namespace lumo::test {

// The public corpora; LUMO_TESTDATA_DIR in the environment points elsewhere when the checkout does
// not sit beside them.
inline std::filesystem::path TestData()
{
    const char* env = std::getenv("LUMO_TESTDATA_DIR");
    return env && *env ? env : LUMO_TESTDATA_DIR;
}

// A decoder's picture turned upright by the orientation it reports, as the loader's one turn after
// every decode does; nothing stays nothing.
inline std::optional<Bitmap> Upright(std::optional<Bitmap> bitmap)
{
    if (!bitmap)
        return bitmap;
    const uint32_t orientation = bitmap->orientation();
    return Orient(std::move(*bitmap), orientation);
}

// A GIF suite .conf: section -> key -> value.
using Conf = std::map<std::string, std::map<std::string, std::string>>;

inline Conf ReadConf(const std::filesystem::path& path)
{
    Conf conf;
    std::ifstream in(path);
    std::string line, section;
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t\r") + 1);
        return s;
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (const size_t eq = line.find('='); eq != std::string::npos) {
            conf[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
        }
    }
    return conf;
}

// The non-empty items of a comma-separated list.
inline std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> out;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs a shell command line of the fixture tools inside `folder`, quietly; std::system's status.
inline int RunIn(const std::filesystem::path& folder, const std::string& command)
{
    return std::system(("cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1").c_str());
}

// A folder of its own for each test, removed afterwards.
class ScratchTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return scratch_.File(name); }

    // Fails the test when the command does not succeed.
    void Run(const std::string& command) const { ASSERT_EQ(RunIn(scratch_.Path(), command), 0) << command; }

    ScratchFolder scratch_;
};

// Pixel (x, y) as B, G, R, A.
inline std::array<int, 4> Px(const Bitmap& b, int x, int y)
{
    const uint8_t* p = b.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Largest difference of any channel between two same-sized bitmaps; pixels that are fully
// transparent in both compare equal whatever their colour.
inline int MaxDifference(const Bitmap& a, const Bitmap& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const auto p = Px(a, x, y), q = Px(b, x, y);
            if (p[3] == 0 && q[3] == 0)
                continue;
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(p[c] - q[c]));
        }
    return worst;
}

} // namespace lumo::test

namespace lumo::test {

// A 64 x 48 test card as a binary PPM: smooth gradients, so lossy encoders stay close.
inline std::vector<uint8_t> TestCardPpm(int w = 64, int h = 48)
{
    const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.insert(out.end(), {static_cast<uint8_t>(x * 255 / (w - 1)),
                                   static_cast<uint8_t>(y * 255 / (h - 1)), static_cast<uint8_t>(128)});
    return out;
}

// Largest channel difference between a decoded picture and the test card.
inline int DifferenceFromCard(const Bitmap& b, bool grey = false)
{
    int worst = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const int r = x * 255 / (b.width() - 1), g = y * 255 / (b.height() - 1), bl = 128;
            const auto p = Px(b, x, y);
            if (grey) {
                const int luma = (r * 299 + g * 587 + bl * 114) / 1000;
                worst =
                    std::max({worst, std::abs(p[0] - luma), std::abs(p[1] - luma), std::abs(p[2] - luma)});
            } else {
                worst = std::max({worst, std::abs(p[0] - bl), std::abs(p[1] - g), std::abs(p[2] - r)});
            }
            worst = std::max(worst, std::abs(p[3] - 255));
        }
    return worst;
}

} // namespace lumo::test
