#include "viewer/imaging/colour/colour_management.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "viewer/imaging/colour/colour_profiles.h"
#include "viewer/imaging/colour/matrix_shaper.h"
#include "viewer/imaging/colour/transform_cache.h"

namespace lumo {
namespace {

using colour::LcmsTransform;
using colour::Profile;
using colour::Transform;
using colour::TransformRef;

// Below this many pixels, starting threads costs more than it saves.
constexpr int64_t kBandPixels = int64_t{1} << 20;
// The conversion is memory-bound beyond a few threads.
constexpr unsigned kMaxBands = 4;
// How far the matrix route may stray from LittleCMS: its finer tables differ from LittleCMS's
// 16-bit stages by a level here and there, more only in the steep start of a gamma curve.
constexpr int kFastLevels = 2;

// Runs `convert(firstRow, endRow)` over bands of rows, the last band on the calling thread.
template <typename Convert> void ForEachBand(int rows, int64_t pixels, const Convert& convert)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int bands =
        pixels < kBandPixels ? 1 : static_cast<int>(std::min({cores, kMaxBands, unsigned(rows)}));
    std::vector<std::thread> threads;
    int first = 0;
    for (int i = 0; i < bands - 1; ++i) {
        const int end = static_cast<int>(int64_t{rows} * (i + 1) / bands);
        try {
            threads.emplace_back([&convert, first, end] { convert(first, end); });
        } catch (const std::system_error&) {
            break; // no thread to be had: the rest is done here
        }
        first = end;
    }
    convert(first, rows);
    for (std::thread& t : threads)
        t.join();
}

// A grid through the RGB cube, as BGRA.
std::vector<uint8_t> Grid()
{
    constexpr int kSteps = 16;
    std::vector<uint8_t> grid;
    grid.reserve(size_t{kSteps} * kSteps * kSteps * 4);
    for (int b = 0; b < kSteps; ++b)
        for (int g = 0; g < kSteps; ++g)
            for (int r = 0; r < kSteps; ++r)
                grid.insert(grid.end(), {uint8_t(b * 17), uint8_t(g * 17), uint8_t(r * 17), 255});
    return grid;
}

// Whether two transforms (or one and the identity, when `other` is null) agree on the grid within
// `levels`.
bool Agree(const Transform& transform, const Transform* other, int levels)
{
    const std::vector<uint8_t> in = Grid();
    std::vector<uint8_t> out(in.size()), want = in;
    transform.Run(in.data(), out.data(), in.size() / 4);
    if (other)
        other->Run(in.data(), want.data(), in.size() / 4);
    for (size_t i = 0; i < in.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int{out[i + c]} - int{want[i + c]}) > levels)
                return false;
    return true;
}

// A cache key: the kind of source, then the bytes that name it exactly.
std::string Key(char kind, const void* bytes, size_t size)
{
    std::string key(1 + size, kind);
    if (size > 0)
        std::memcpy(key.data() + 1, bytes, size);
    return key;
}

} // namespace

// Everything that converts to one display profile (or sRGB); replaced whole when it changes, so a
// conversion under way keeps the transforms it started with.
struct ColourManagement::Target {
    cmsContext context;
    Profile output;     // the display's profile or sRGB
    bool isSrgb = true; // no display profile: sRGB pictures need nothing
    mutable colour::TransformCache cache;

    Target(cmsContext ctx, std::span<const uint8_t> display) : context(ctx)
    {
        if (!display.empty())
            output = colour::OpenProfile(context, display, cmsSigRgbData);
        isSrgb = !output;
        if (!output)
            output.reset(cmsCreate_sRGBProfileTHR(context));
    }

    TransformRef Make(const Profile& input, cmsUInt32Number inputFormat, cmsUInt32Number flags) const
    {
        if (!input || !output)
            return nullptr;
        cmsHTRANSFORM handle =
            cmsCreateTransformTHR(context, input.get(), inputFormat, output.get(), TYPE_BGRA_8,
                                  INTENT_PERCEPTUAL, flags | cmsFLAGS_NOCACHE);
        if (!handle)
            return nullptr;
        return std::make_shared<const LcmsTransform>(handle);
    }

    // From RGB pixels in `input`'s colours, alpha carried through untouched; null when there is
    // nothing to do: a transform that moves no colour of the grid by more than a level (an sRGB
    // profile to sRGB, say) is not worth a pass over the picture. Between matrix/TRC profiles our
    // own route does the work, once it is seen to agree with LittleCMS.
    TransformRef MakeRgb(const Profile& input) const
    {
        TransformRef transform = Make(input, TYPE_BGRA_8, cmsFLAGS_COPY_ALPHA);
        if (!transform || Agree(*transform, nullptr, 1))
            return nullptr;
        if (std::shared_ptr<const Transform> fast = colour::MatrixShaper::Make(input.get(), output.get());
            fast && Agree(*fast, transform.get(), kFastLevels))
            return fast;
        return transform;
    }

    TransformRef FromSrgb() const
    {
        if (isSrgb)
            return nullptr;
        return cache.Find("S", [&] { return MakeRgb(Profile(cmsCreate_sRGBProfileTHR(context))); });
    }

    // A source that cannot be used is shown as sRGB.
    TransformRef ForPixels(const ColourDescription* colour) const
    {
        if (colour && !colour->icc.empty()) {
            const std::string key = Key('I', colour->icc.data(), colour->icc.size());
            return cache.Find(key, [&] {
                const Profile input = colour::OpenRgbProfile(context, colour->icc);
                return input ? MakeRgb(input) : FromSrgb();
            });
        }
        const auto space = colour ? colour::SpaceOf(*colour) : std::nullopt;
        if (!space)
            return FromSrgb();
        const std::string key = Key('P', &*space, sizeof(*space));
        return cache.Find(key, [&] {
            const Profile input = colour::MakeProfile(context, *space);
            return input ? MakeRgb(input) : FromSrgb();
        });
    }

    // Inks to BGR through the file's CMYK profile; the bitmap's alpha is not written.
    TransformRef ForInks(const ColourDescription& colour) const
    {
        const std::string key = Key(colour.cmykInverted ? 'R' : 'K', colour.icc.data(), colour.icc.size());
        return cache.Find(key, [&] {
            const Profile input = colour::OpenProfile(context, colour.icc, cmsSigCmykData);
            return Make(input, colour.cmykInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, 0);
        });
    }
};

struct ColourManagement::State {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    mutable std::mutex mutex;
    bool enabled = true;
    std::shared_ptr<const Target> target;

    ~State()
    {
        target.reset();
        if (context)
            cmsDeleteContext(context);
    }
};

ColourManagement::ColourManagement() : state_(std::make_unique<State>())
{
    state_->target = std::make_shared<const Target>(state_->context, std::span<const uint8_t>());
}

ColourManagement::~ColourManagement() = default;

void ColourManagement::Configure(bool enabled, std::span<const uint8_t> display)
{
    auto target = std::make_shared<const Target>(state_->context, display);
    const std::lock_guard lock(state_->mutex);
    state_->enabled = enabled;
    state_->target = std::move(target);
}

bool ColourManagement::enabled() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->enabled;
}

std::shared_ptr<const ColourManagement::Target> ColourManagement::Current() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->enabled ? state_->target : nullptr;
}

void ColourManagement::ToDisplay(Bitmap& bitmap) const
{
    const std::shared_ptr<const ColourDescription> colour = bitmap.TakeColour();
    const std::shared_ptr<const Target> target = Current();
    if (!target || bitmap.empty())
        return;
    const bool opaque = bitmap.knownOpaque();
    const size_t width = static_cast<size_t>(bitmap.width());
    const int64_t pixels = int64_t{bitmap.width()} * bitmap.height();
    uint8_t* const data = bitmap.data();
    if (colour && colour->cmyk.size() == bitmap.sizeBytes()) {
        if (const TransformRef inks = target->ForInks(*colour)) {
            ForEachBand(bitmap.height(), pixels, [&](int first, int end) {
                const size_t at = width * 4 * static_cast<size_t>(first);
                inks->Run(colour->cmyk.data() + at, data + at, width * static_cast<size_t>(end - first));
            });
            if (opaque)
                bitmap.MarkOpaque();
            return;
        }
        // A CMYK profile that fails leaves the plain formula's pixels, as without one; they are
        // sRGB as far as anything can tell.
    }
    const ColourDescription* const rgb = colour && colour->cmyk.empty() ? colour.get() : nullptr;
    if (const TransformRef transform = target->ForPixels(rgb)) {
        ForEachBand(bitmap.height(), pixels, [&](int first, int end) {
            uint8_t* at = data + width * 4 * static_cast<size_t>(first);
            transform->Run(at, at, width * static_cast<size_t>(end - first));
        });
    }
    if (opaque)
        bitmap.MarkOpaque();
}

ColourManagement::RowsConversion ColourManagement::ForRows(const ColourDescription* colour) const
{
    RowsConversion rows;
    if (const std::shared_ptr<const Target> target = Current())
        rows.transform_ = target->ForPixels(colour && colour->cmyk.empty() ? colour : nullptr);
    return rows;
}

void ColourManagement::RowsConversion::Run(uint8_t* at, size_t pixels) const
{
    transform_->Run(at, at, pixels);
}

} // namespace lumo
