// The matrix route must give what LittleCMS gives, or colour management quietly falls back to the
// slow LittleCMS route for every photo.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <memory>
#include <vector>

#include "viewer/imaging/colour/matrix_shaper.h"

namespace lumo::colour {
namespace {

struct ProfileClose {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
using ProfilePtr = std::unique_ptr<void, ProfileClose>;

// Gammas for R, G and B.
ProfilePtr RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, std::array<double, 3> gammas)
{
    cmsToneCurve* curves[3];
    for (int c = 0; c < 3; ++c)
        curves[c] = cmsBuildGamma(nullptr, gammas[static_cast<size_t>(c)]);
    ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
    for (cmsToneCurve* curve : curves)
        cmsFreeToneCurve(curve);
    return profile;
}

ProfilePtr RgbProfile(const cmsCIExyY& white, const cmsCIExyYTRIPLE& primaries, double gamma)
{
    return RgbProfile(white, primaries, {gamma, gamma, gamma});
}

TEST(MatrixShaper, AgreesWithLittleCmsAndLeavesAlpha)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1}, d50{0.3457, 0.3585, 1};
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    const struct {
        const char* name;
        ProfilePtr input, output;
    } cases[] = {
        {"Adobe RGB to sRGB", RgbProfile(d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 2.2),
         nullptr},
        {"ProPhoto (D50) to sRGB",
         RgbProfile(d50, {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}}, 1.8), nullptr},
        {"sRGB to a gamma 2.2 display", ProfilePtr(cmsCreate_sRGBProfile()),
         RgbProfile(d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, 2.2)},
        // Each channel its own curve, on both sides: no channel may be read through another's.
        {"calibrated display, a curve per channel",
         RgbProfile(d65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, {2.0, 2.2, 2.4}),
         RgbProfile(d65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, {1.8, 2.0, 2.2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cmsHPROFILE output = c.output ? c.output.get() : srgb.get();
        const std::unique_ptr<MatrixShaper> fast = MatrixShaper::Make(c.input.get(), output);
        ASSERT_TRUE(fast);
        cmsHTRANSFORM slow = cmsCreateTransform(c.input.get(), TYPE_BGRA_8, output, TYPE_BGRA_8,
                                                INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
        ASSERT_TRUE(slow);
        // Every 5th code of every channel, with alpha counting up.
        std::vector<uint8_t> in;
        for (int b = 0; b < 256; b += 5)
            for (int g = 0; g < 256; g += 5)
                for (int r = 0; r < 256; r += 5)
                    in.insert(in.end(), {uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(in.size() / 4)});
        // A few more, so the count is no multiple of the pixels converted at a time.
        in.insert(in.end(), {255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3});
        std::vector<uint8_t> want(in.size()), got = in;
        cmsDoTransform(slow, in.data(), want.data(), static_cast<cmsUInt32Number>(in.size() / 4));
        cmsDeleteTransform(slow);
        fast->Run(got.data(), got.data(), got.size() / 4); // in place, as the viewer converts
        int worst = 0;
        for (size_t i = 0; i < in.size(); i += 4) {
            for (size_t k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int{got[i + k]} - int{want[i + k]}));
            ASSERT_EQ(got[i + 3], in[i + 3]);
        }
        EXPECT_LE(worst, 2);
    }
}

TEST(MatrixShaper, OnlyBetweenMatrixProfiles)
{
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    const ProfilePtr lab(cmsCreateLab4Profile(nullptr));
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    const ProfilePtr grey(cmsCreateGrayProfile(cmsD50_xyY(), curve));
    cmsFreeToneCurve(curve);
    EXPECT_FALSE(MatrixShaper::Make(lab.get(), srgb.get()));
    EXPECT_FALSE(MatrixShaper::Make(srgb.get(), lab.get()));
    EXPECT_FALSE(MatrixShaper::Make(grey.get(), srgb.get()));
}

} // namespace
} // namespace lumo::colour
