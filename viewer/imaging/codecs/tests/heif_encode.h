// HEIF fixtures through libheif's own encoder, for what heif-enc cannot ask for.
#pragma once

#include <libheif/heif.h>

#include <string>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo::test {

// Encodes `picture` (straight BGRA) to HEVC at `path` through libheif itself, for what heif-enc
// cannot ask for: a rotation and mirror (Exif value `orientation`), or a clean aperture instead
// of the grid that crops an odd size by default.
inline bool EncodeHeif(const Bitmap& picture, const std::string& path, int orientation, bool gridCrop)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    bool ok =
        heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(picture.width(), picture.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                          &image)
                .code == heif_error_Ok &&
        heif_image_add_plane(image, heif_channel_interleaved, picture.width(), picture.height(), 8).code ==
            heif_error_Ok;
    if (ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const auto p = test::Px(picture, x, y);
                uint8_t* o = plane + size_t(y) * size_t(stride) + 3 * size_t(x);
                o[0] = uint8_t(p[2]), o[1] = uint8_t(p[1]), o[2] = uint8_t(p[0]);
            }
        heif_encoder_set_lossy_quality(encoder, 95);
        heif_encoding_options* options = heif_encoding_options_alloc();
        options->macOS_compatibility_workaround = gridCrop ? 1 : 0;
        options->image_orientation = static_cast<heif_orientation>(orientation);
        ok = heif_context_encode_image(context, image, encoder, options, nullptr).code == heif_error_Ok &&
             heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
        heif_encoding_options_free(options);
    }
    if (image)
        heif_image_release(image);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return ok;
}

} // namespace lumo::test
