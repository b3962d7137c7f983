/*
 * Checks the wire format from both sides: sound messages survive encoding and parsing, and damaged
 * ones are refused. Cases pairs each sample's encoder with the parser of its kind, and the first
 * test runs them whole, cut at every length and one byte too long. The second test changes chosen
 * bytes of encoded messages, so it relies on the field order and on values set in SampleRequest
 * and SampleAnswer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "viewer/worker/protocol.h"

using namespace lumo;
using namespace lumo::worker;

namespace {

// The corruption test computes offsets from this message's strings and expects its purpose to be
// ReadAhead and its Exif flag to be set; change those together.
DecodeRequest SampleRequest()
{
    DecodeRequest m;
    m.id = 77;
    // The bytes ff fe are not valid UTF-8 and the lone DCFF in the entry is not valid UTF-16, so
    // both strings must travel unit by unit, without conversion.
    m.path = "/pictures/\xff\xfe odd.jpg";
    m.entry = u"/pictures/\xDCFF odd.jpg";
    m.subIndex = -1;
    m.direction = -1;
    m.shown = ShownSizeRule{{1920, 1080}, true, false, true, true, 250};
    m.purpose = Purpose::ReadAhead;
    m.settings.Exif = true;
    m.settings.SearchInArchive = false;
    m.settings.MaxSizeInArchive = 55;
    m.settings.Rotation = 270;
    m.settings.Mirror = true;
    m.settings.WICExt = ".jpg.png";
    m.activeClient = Size{800, 600};
    return m;
}

// Status and pixels belong together here: the corruption test turns the status into NoPicture and
// counts on the pixels still being there.
DecodeAnswer SampleAnswer()
{
    DecodeAnswer m;
    m.id = 77;
    m.status = Status::Decoded;
    m.record = PictureRecord{3, 640, 480, 2560, 1, 24};
    m.subIndex = 2;
    m.lastSubIndex = 5;
    m.hasAlpha = 1;
    m.frame = FrameInfo{1, 2, 30, 40, 100, 2, 0x00112233, 3};
    m.memberName = u"inner/\u00e9t\u00e9.png";
    m.turn = Turn{90, true};
    m.clipboard = u"Font Name\nBold";
    m.pixels = PixelsMeta{320, 240, 640, 480, true};
    m.pluginModule = 3;
    m.animation = AnimationFacts{AnimationFacts::Gif{12, 640, 480}, Size{700, 500}, true};
    m.exifTurn = Turn{270, true};
    return m;
}

// Every message once, as encoded and parsed back; the parser of the kind named.
struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> encode;
    // Parsers return an optional, and an empty one equals no message, so a refused datagram gives
    // false here.
    std::function<bool(std::span<const uint8_t>)> parsesBack; // parses and equals the original
};

std::vector<Case> Cases()
{
    StartMessage start{"/usr/lib/lumo",
                       "/home/u/.config/lumo/Lumo64.ini",
                       "/home/u/.local/share/lumo/plugins",
                       "/run/user/1000/Lumo",
                       {"/home/u/Pictures", "/media/card"}};
    // The explicit length of 6 keeps the closing NUL inside the string, five characters and the
    // NUL; a plain literal would stop before it. The empty second filter must keep its place in
    // the list.
    ReadyMessage ready{kLandlock | kSeccomp, 4, {std::u16string(u"*.toy\0", 6), u""}, false};
    DecodeAnswer noPicture;
    noPicture.id = 9;
    noPicture.status = Status::NoPicture;
    noPicture.record.width = kPictureUnsupported;
    DecodeAnswer several;
    several.id = 10;
    several.status = Status::Several;
    // Passed over after the offer stopped at an archive plug-in, or went past every module.
    DecodeAnswer claimed = several;
    claimed.status = Status::PassedOver;
    claimed.pluginOffer = PluginOffer{.passed = 2, .claimed = true, .checkedExtensions = false};
    DecodeAnswer declined = several;
    declined.pluginOffer = PluginOffer{.passed = 5, .failedAfterYes = true};
    DecodeRequest whole;
    whole.id = 1;
    whole.path = "a.png";
    whole.entry = u"a.png";
    DecodeRequest resumed = whole;
    resumed.purpose = Purpose::Show;
    // The four bytes of the module count all differ, so one lost or swapped between the two sides
    // changes the number.
    resumed.pluginsFrom = PluginOffer{0x01020304, true, true, false};
    // The messages are captured by value, as these lambdas outlive the locals they were made from.
    return {
        {"start", [=] { return Encode(start); }, [=](auto d) { return ParseStart(d) == start; }},
        {"ready", [=] { return Encode(ready); }, [=](auto d) { return ParseReady(d) == ready; }},
        {"decode", [] { return Encode(SampleRequest()); },
         [](auto d) { return ParseDecode(d) == SampleRequest(); }},
        {"decode whole", [=] { return Encode(whole); }, [=](auto d) { return ParseDecode(d) == whole; }},
        {"decode going on from the read-ahead's offer", [=] { return Encode(resumed); },
         [=](auto d) { return ParseDecode(d) == resumed; }},
        {"cancel", [] { return Encode(CancelMessage{5}); },
         [](auto d) { return ParseCancel(d) == CancelMessage{5}; }},
        {"answer", [] { return Encode(SampleAnswer()); },
         [](auto d) { return ParseAnswer(d) == SampleAnswer(); }},
        {"answer without picture", [=] { return Encode(noPicture); },
         [=](auto d) { return ParseAnswer(d) == noPicture; }},
        {"answer of several pictures", [=] { return Encode(several); },
         [=](auto d) { return ParseAnswer(d) == several; }},
        {"answer passed over at an archive plug-in", [=] { return Encode(claimed); },
         [=](auto d) { return ParseAnswer(d) == claimed; }},
        {"answer passed over by every plug-in", [=] { return Encode(declined); },
         [=](auto d) { return ParseAnswer(d) == declined; }},
        {"colours", [] { return Encode(ColoursMessage{false}); },
         [](auto d) { return ParseColours(d) == ColoursMessage{false}; }},
    };
}

// The datagram cut to `payload` bytes of payload, its header saying so: every field read must
// then run off the end somewhere.
std::vector<uint8_t> CutPayload(std::vector<uint8_t> bytes, size_t payload)
{
    // Also lengthens: a payload larger than the present one is filled up with zero bytes.
    bytes.resize(sizeof(WireHeader) + payload);
    const auto n = static_cast<uint32_t>(payload);
    // The length goes in low byte first: 300 is 0x012c and becomes 2c 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes[offsetof(WireHeader, length) + i] = static_cast<uint8_t>(n >> (8 * i));
    return bytes;
}

} // namespace

TEST(Protocol, EveryMessageRoundTripsAndNoPrefixOfItParses)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.encode();
        EXPECT_TRUE(c.parsesBack(bytes));
        const size_t payload = bytes.size() - sizeof(WireHeader);
        // Stops one short of the full payload, which is the sound message itself.
        for (size_t n = 0; n < payload; ++n)
            EXPECT_FALSE(c.parsesBack(CutPayload(bytes, n))) << n << " payload bytes";
        // Cut without fixing the header, or with a byte too many, the length no longer fits.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_FALSE(c.parsesBack(std::span(bytes).first(n))) << n << " bytes";
        // The header counts the extra zero byte too, so header and size agree; the parser has to
        // notice that payload is left over after the last field.
        std::vector<uint8_t> longer = CutPayload(bytes, payload + 1);
        EXPECT_FALSE(c.parsesBack(longer));
    }
}

TEST(Protocol, CorruptHeadersAndFieldsAreRefused)
{
    const std::vector<uint8_t> answer = Encode(SampleAnswer());
    // Works on a copy, so the sound answer stays as it was for the checks after the loop.
    auto with = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = answer;
        bytes.at(at) = value;
        return bytes;
    };
    const size_t payload = sizeof(WireHeader);
    struct Corrupt {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // One byte is changed in each row. The status comes right after the four-byte id, hence
    // payload + 4. NoPicture is a valid status in itself; the last row is refused because the
    // answer still carries pixels.
    const Corrupt cases[] = {
        {"magic", with(offsetof(WireHeader, magic), 'X')},
        {"version", with(offsetof(WireHeader, version), kVersion + 1)},
        {"kind out of range", with(offsetof(WireHeader, kind), 99)},
        {"status the viewer's own", with(payload + 4, static_cast<uint8_t>(Status::Failed))},
        {"status unknown", with(payload + 4, 200)},
        {"pixels without a picture", with(payload + 4, static_cast<uint8_t>(Status::NoPicture))},
    };
    for (const Corrupt& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseAnswer(c.bytes));
    }
    // Parsed as another kind, a sound datagram is nothing.
    EXPECT_EQ(KindOf(answer), Kind::Answer);
    EXPECT_FALSE(ParseDecode(answer));
    EXPECT_FALSE(ParseStart(Encode(ReadyMessage{})));

    // A flag is 0 or 1 and a purpose one of three: the request's shown-size rule (17 bytes) and its
    // purpose follow id, path, entry, sub-index and direction, then come the flags.
    const DecodeRequest request = SampleRequest();
    // The lone 4s before each string are its length, and UTF-16 takes two bytes a unit. With a
    // 20-byte path and a 19-unit entry this comes to payload + 95, and the first flag to payload +
    // 96.
    const size_t purpose = payload + 4 + 4 + request.path.size() + 4 + 2 * request.entry.size() + 4 + 4 + 17;
    const size_t flag = purpose + 1;
    std::vector<uint8_t> bytes = Encode(request);
    // Pins the computed offsets: if the layout moved, the changes below would hit other fields and
    // their refusal would prove nothing about these two.
    ASSERT_EQ(bytes.at(purpose), static_cast<uint8_t>(Purpose::ReadAhead));
    ASSERT_EQ(bytes.at(flag), 1); // Exif
    for (auto [at, value] : {std::pair{purpose, uint8_t{3}}, std::pair{flag, uint8_t{2}}}) {
        std::vector<uint8_t> corrupt = bytes;
        corrupt[at] = value;
        EXPECT_FALSE(ParseDecode(corrupt)) << at;
    }

    // A string longer than what is left, and a folder list longer than any sound one.
    std::vector<uint8_t> start = Encode(StartMessage{"a", "", "", "", {}});
    // The top byte of the first string's length, stored low byte first: 1 becomes 0x7f000001.
    start[payload + 3] = 0x7f;
    EXPECT_FALSE(ParseStart(start));
    // With no folders the list is just its count, the last four bytes of the datagram.
    std::vector<uint8_t> list = Encode(StartMessage{});
    list[list.size() - 2] = 0xff; // the count: 0x00ff0000 folders
    EXPECT_FALSE(ParseStart(list));
}
