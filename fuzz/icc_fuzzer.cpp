// Any bytes as an ICC profile through colour management's whole path: as the profile of a
// picture's RGB pixels, of its CMYK inks, and as the display's profile a picture is converted to.
// Whatever LittleCMS makes of them, the conversion must end cleanly and leave alpha alone.
#include <cstdlib>
#include <memory>

#include "viewer/imaging/colour/colour_management.h"

namespace {

constexpr int kSide = 8;

lumo::Bitmap Picture()
{
    std::optional<lumo::Bitmap> bitmap = lumo::Bitmap::Create(kSide, kSide);
    if (!bitmap)
        std::abort();
    uint8_t* p = bitmap->data();
    for (size_t i = 0; i < bitmap->sizeBytes(); ++i)
        p[i] = static_cast<uint8_t>(i * 37);
    return std::move(*bitmap);
}

void Convert(const lumo::ColourManagement& colours, lumo::Bitmap bitmap)
{
    std::vector<uint8_t> alpha;
    for (size_t i = 3; i < bitmap.sizeBytes(); i += 4)
        alpha.push_back(bitmap.data()[i]);
    colours.ToDisplay(bitmap);
    for (size_t i = 3, k = 0; i < bitmap.sizeBytes(); i += 4, ++k)
        if (bitmap.data()[i] != alpha[k])
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static lumo::ColourManagement toSrgb;
    static lumo::ColourManagement toDisplay;
    const std::vector<uint8_t> icc(data, data + size);

    lumo::ColourDescription rgb;
    rgb.icc = icc;
    lumo::Bitmap tagged = Picture();
    tagged.SetColour(std::make_shared<const lumo::ColourDescription>(rgb));
    Convert(toSrgb, std::move(tagged));

    lumo::ColourDescription inks = rgb;
    inks.cmyk.assign(size_t{kSide} * kSide * 4, 0x40);
    inks.cmykInverted = size % 2 == 1;
    lumo::Bitmap printed = Picture();
    printed.SetColour(std::make_shared<const lumo::ColourDescription>(inks));
    Convert(toSrgb, std::move(printed));

    toDisplay.Configure(true, icc);
    Convert(toDisplay, Picture());
    return 0;
}
