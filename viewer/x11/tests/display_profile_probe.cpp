// Reads the display profile from the X server as the program does at start-up, converts a picture
// with it through the viewer's codec port, and prints what it found:
//   profile <bytes read from the root window>
//   pixel <R> <G> <B>   (the picture's top-left pixel as the viewer would show it)
#include <cstdio>

#include "viewer/imaging/colour/colour_management.h"
#include "viewer/imaging/shown_decode.h"
#include "viewer/x11/x11_screen.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: display_profile_probe PICTURE\n");
        return 2;
    }
    const std::vector<uint8_t> profile = lumo::X11DisplayProfile();
    lumo::ColourManagement colours;
    colours.Configure(true, profile);
    const std::optional<lumo::Bitmap> picture =
        lumo::DecodeShownFile(lumo::DecoderEntries(), &colours, std::string(argv[1]));
    if (!picture) {
        std::fprintf(stderr, "display_profile_probe: cannot decode %s\n", argv[1]);
        return 1;
    }
    const uint8_t* p = picture->data();
    std::printf("profile %zu\npixel %d %d %d\n", profile.size(), p[2], p[1], p[0]);
    return 0;
}
