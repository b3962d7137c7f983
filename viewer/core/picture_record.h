// What a decode tells the rest of the viewer about the picture it produced.
#pragma once

#include <cstdint>

namespace lumo {

// Status codes the painter reads from PictureRecord.
inline constexpr int kPictureMissing = -1;      // width: the file does not exist ("Deleted.")
inline constexpr int kPictureUnsupported = -2;  // width: no route could show it ("Unsupported.")
inline constexpr int kPictureTooLarge = -4;     // height: a member was skipped for its size ("Too Large.")

struct PictureRecord {
    int32_t type = 0;
    int32_t width = 0;   // pixels, or kPictureMissing / kPictureUnsupported; 0 = not yet filled
    int32_t height = 0;  // pixels, or kPictureTooLarge
    int32_t rowBytes = 0;
    uint16_t planes = 1;
    int32_t SourceDepth = 0;  // colour depth of the source file for the status texts
};

// Metadata of the frame (or sub-image) last decoded.
struct FrameInfo {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t delay = 0;       // milliseconds until the next frame
    int32_t code = 0;        // disposal / blend code of the format
    int32_t background = -1; // 0x00BBGGRR, -1 = none
    int32_t loopCount = 0;   // 0 = endless
};

}  // namespace lumo
