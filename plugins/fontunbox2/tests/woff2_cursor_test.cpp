// The two variable-length number forms of WOFF2: every encoding of a 255UInt16 is taken, and
// only the shortest, in-range UIntBase128 is.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "plugins/fontunbox2/woff2_cursor.h"

using lumo::fontunbox2::Cursor;

namespace {

struct Case {
    std::vector<uint8_t> bytes;
    std::optional<uint32_t> value; // nothing: refused
    uint64_t used = 0;             // bytes consumed when read
};

} // namespace

TEST(Woff2Numbers, Read255UInt16TakesEveryEncoding)
{
    const Case cases[] = {
        {{252}, 252, 1},          {{255, 0}, 253, 2},      {{254, 0}, 506, 2},
        {{255, 253}, 506, 2},     {{253, 1, 250}, 506, 3}, {{253, 0xFF, 0xFF}, 65535, 3},
        {{253, 1}, std::nullopt}, {{254}, std::nullopt},   {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Cursor in(c.bytes);
        const auto value = in.Read255UInt16();
        EXPECT_EQ(value ? std::optional<uint32_t>(*value) : std::nullopt, c.value)
            << testing::PrintToString(c.bytes);
        if (c.value) {
            EXPECT_EQ(in.position(), c.used);
        }
    }
}

TEST(Woff2Numbers, ReadBase128RefusesLeadingZerosOverlongAndOverflow)
{
    const Case cases[] = {
        {{0x3F}, 63, 1},
        {{0x81, 0x00}, 128, 2},
        {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFFu, 5},
        {{0x80, 0x3F}, std::nullopt},                         // leading zero
        {{0x90, 0x80, 0x80, 0x80, 0x00}, std::nullopt},       // above 2^32 - 1
        {{0x81, 0x80, 0x80, 0x80, 0x80, 0x00}, std::nullopt}, // six bytes
        {{0x81}, std::nullopt},                               // cut short
    };
    for (const Case& c : cases) {
        Cursor in(c.bytes);
        EXPECT_EQ(in.ReadBase128(), c.value) << testing::PrintToString(c.bytes);
        if (c.value) {
            EXPECT_EQ(in.position(), c.used);
        }
    }
}
