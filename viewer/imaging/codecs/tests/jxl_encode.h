// JPEG XL fixtures through libjxl's own encoder: cjxl can set no orientation, loop count or black
// channel, and this version misreads deep PPM input.
#pragma once

#include <jxl/encode.h>

#include <memory>
#include <optional>
#include <vector>

#include "viewer/imaging/codecs/tests/test_util.h"

namespace lumo::test {

// What libjxl's encoder is asked to write.
struct JxlSource {
    int width = 0, height = 0;
    // Coded depth only: `frames` and `black` hold 16-bit full-range samples whatever this says,
    // and the encoder scales them down.
    int bits = 8;
    bool alpha = false;
    bool lossless = true;
    int orientation = 1;
    // Written only when `durations` is not empty; 0 repeats forever.
    int loops = 0;
    std::vector<std::vector<uint16_t>> frames; // full-range RGB(A) samples, one list per frame
    // If not empty, it makes the file an animation and needs an entry for each frame, since
    // EncodeJxl indexes it by frame number.
    std::vector<uint32_t> durations;           // in milliseconds; none for a still
    // A CMYK picture: its profile, and one black plane a frame beside the CMY samples in `frames`
    // (JPEG XL stores inks inverted, full range meaning no ink).
    std::vector<uint8_t> icc;
    // Being non-empty is what makes EncodeJxl treat the picture as CMYK. It then needs a plane for
    // each frame, of width x height samples.
    std::vector<std::vector<uint16_t>> black;
};

// A picture's samples as JxlSource takes them.
inline std::vector<uint16_t> Samples(const Bitmap& picture, bool alpha)
{
    std::vector<uint16_t> out;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const auto p = test::Px(picture, x, y);
            // Bitmap pixels are BGRA, so the indices run backwards to give RGB. Multiplying by 257
            // spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 128 becomes 32896
            // (0x8080).
            out.insert(out.end(), {uint16_t(p[2] * 257), uint16_t(p[1] * 257), uint16_t(p[0] * 257)});
            if (alpha)
                out.push_back(uint16_t(p[3] * 257));
        }
    return out;
}

// Declares the picture first (basic info, extra channels, colour), then queues the frames, and
// only then pulls out the compressed bytes. Gives nullopt as soon as a checked libjxl call fails;
// the unique_ptr frees the encoder on each return.
inline std::optional<std::vector<uint8_t>> EncodeJxl(const JxlSource& source)
{
    std::unique_ptr<JxlEncoder, decltype(&JxlEncoderDestroy)> encoder(JxlEncoderCreate(nullptr),
                                                                      &JxlEncoderDestroy);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(source.width), info.ysize = uint32_t(source.height);
    info.bits_per_sample = uint32_t(source.bits);
    const bool cmyk = !source.black.empty();
    info.num_extra_channels = (source.alpha ? 1 : 0) + (cmyk ? 1 : 0);
    info.alpha_bits = source.alpha ? uint32_t(source.bits) : 0;
    // Lossless coding needs the samples kept in their own colour space; otherwise libjxl converts
    // them to XYB.
    info.uses_original_profile = source.lossless ? JXL_TRUE : JXL_FALSE;
    info.orientation = static_cast<JxlOrientation>(source.orientation);
    if (!source.durations.empty()) {
        info.have_animation = JXL_TRUE;
        // A thousand ticks a second, so a frame's duration in ticks is its length in milliseconds.
        info.animation.tps_numerator = 1000;
        info.animation.tps_denominator = 1;
        info.animation.num_loops = uint32_t(source.loops);
    }
    JxlColorEncoding srgb;
    JxlColorEncodingSetToSRGB(&srgb, JXL_FALSE);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS)
        return std::nullopt;
    // Alpha interleaved with the colours takes extra channel 0, which moves black to 1.
    const uint32_t blackIndex = source.alpha ? 1 : 0;
    if (cmyk) {
        JxlExtraChannelInfo black;
        JxlEncoderInitExtraChannelInfo(JXL_CHANNEL_BLACK, &black);
        black.bits_per_sample = uint32_t(source.bits);
        if (JxlEncoderSetExtraChannelInfo(encoder.get(), blackIndex, &black) != JXL_ENC_SUCCESS)
            return std::nullopt;
    }
    if (source.icc.empty()
            ? JxlEncoderSetColorEncoding(encoder.get(), &srgb) != JXL_ENC_SUCCESS
            : JxlEncoderSetICCProfile(encoder.get(), source.icc.data(), source.icc.size()) != JXL_ENC_SUCCESS)
        return std::nullopt;
    // The settings belong to the encoder and are freed with it.
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (source.lossless && JxlEncoderSetFrameLossless(settings, JXL_TRUE) != JXL_ENC_SUCCESS)
        return std::nullopt;
    const JxlPixelFormat format{source.alpha ? 4u : 3u, JXL_TYPE_UINT16, JXL_NATIVE_ENDIAN, 0};
    for (size_t k = 0; k < source.frames.size(); ++k) {
        if (!source.durations.empty()) {
            JxlFrameHeader header;
            JxlEncoderInitFrameHeader(&header);
            header.duration = source.durations[k];
            if (JxlEncoderSetFrameHeader(settings, &header) != JXL_ENC_SUCCESS)
                return std::nullopt;
        }
        const std::vector<uint16_t>& samples = source.frames[k];
        if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size() * 2) != JXL_ENC_SUCCESS)
            return std::nullopt;
        // libjxl ignores the format's channel count here and reads a single plane.
        if (cmyk &&
            JxlEncoderSetExtraChannelBuffer(settings, &format, source.black[k].data(),
                                            source.black[k].size() * 2, blackIndex) != JXL_ENC_SUCCESS)
            return std::nullopt;
    }
    // Tells the encoder that the last frame has come; without it the output loop could not finish
    // the file.
    JxlEncoderCloseInput(encoder.get());
    std::vector<uint8_t> out(4096);
    size_t used = 0;
    for (;;) {
        // Worked out afresh each pass, because the resize below may move the buffer.
        uint8_t* next = out.data() + used;
        size_t room = out.size() - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder.get(), &next, &room);
        used = size_t(next - out.data());
        if (status == JXL_ENC_SUCCESS)
            break;
        if (status != JXL_ENC_NEED_MORE_OUTPUT)
            return std::nullopt;
        out.resize(out.size() * 2);
    }
    out.resize(used);
    return out;
}

} // namespace lumo::test
