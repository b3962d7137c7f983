#include "viewer/render/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumo {

namespace {

// Filter weights are fixed point with this many fraction bits; they sum exactly to 1 << kBits,
// so a weighted mean of 8-bit values never leaves 0..255 and premultiplied colour never exceeds
// its alpha.
constexpr int kBits = 14;
constexpr int kOne = 1 << kBits;
constexpr int kHalf = 1 << (kBits - 1);

enum class Kernel { Box, Tent };

// For each target pixel along one axis: the first source pixel, the number of taps, and where
// its weights start.
struct AxisTaps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<size_t> start;
    std::vector<int32_t> weights;
    int lowest = 0;  // first source pixel any tap reads
    int highest = 0; // one past the last
};

// Target pixels o0 .. o0 + n - 1 of `length` target pixels that together cover source
// coordinates sourceStart .. sourceStart + sourceLength; taps never leave [lo, hi).
AxisTaps BuildTaps(double sourceStart, double sourceLength, int length, int o0, int n, int lo, int hi,
                   Kernel kernel)
{
    AxisTaps taps;
    taps.first.resize(n);
    taps.count.resize(n);
    taps.start.resize(n);
    taps.lowest = hi;
    taps.highest = lo;
    const double scale = sourceLength / length;
    const double support = std::max(scale, 1.0);
    std::vector<double> w;
    for (int i = 0; i < n; ++i) {
        const int o = o0 + i;
        int from, to; // source pixels [from, to)
        w.clear();
        if (kernel == Kernel::Box) {
            const double a = sourceStart + o * scale, b = sourceStart + (o + 1) * scale;
            from = std::max(static_cast<int>(std::floor(a)), lo);
            to = std::min(static_cast<int>(std::ceil(b)), hi);
            for (int s = from; s < to; ++s)
                w.push_back(std::max(0.0, std::min(b, s + 1.0) - std::max(a, static_cast<double>(s))));
        } else {
            const double centre = sourceStart + (o + 0.5) * scale;
            from = std::max(static_cast<int>(std::floor(centre - support)), lo);
            to = std::min(static_cast<int>(std::ceil(centre + support)) + 1, hi);
            for (int s = from; s < to; ++s)
                w.push_back(std::max(0.0, 1.0 - std::fabs(s + 0.5 - centre) / support));
        }
        double sum = 0;
        for (double v : w)
            sum += v;
        if (!(sum > 0)) {
            // Nothing overlapped (a sliver at the edge): take the nearest pixel.
            const double centre = sourceStart + (o + 0.5) * scale;
            from = std::clamp(static_cast<int>(std::floor(centre)), lo, hi - 1);
            to = from + 1;
            w.assign(1, 1.0);
            sum = 1;
        }
        // Drop zero-weight taps at both ends so the inner loops read only what counts.
        size_t head = 0, tail = w.size();
        while (head < tail && w[head] == 0)
            ++head;
        while (tail > head && w[tail - 1] == 0)
            --tail;
        from += static_cast<int>(head);
        to = from + static_cast<int>(tail - head);
        taps.first[i] = from;
        taps.count[i] = to - from;
        taps.start[i] = taps.weights.size();
        int total = 0;
        size_t largest = taps.weights.size();
        for (size_t k = head; k < tail; ++k) {
            const int fixed = static_cast<int>(std::lround(w[k] / sum * kOne));
            if (largest == taps.weights.size() || fixed > taps.weights[largest])
                largest = taps.weights.size();
            taps.weights.push_back(fixed);
            total += fixed;
        }
        taps.weights[largest] += kOne - total;
        taps.lowest = std::min(taps.lowest, from);
        taps.highest = std::max(taps.highest, to);
    }
    return taps;
}

inline uint8_t Fixed(int32_t v)
{
    return static_cast<uint8_t>(std::clamp((v + kHalf) >> kBits, 0, 255));
}

#ifdef __SSE2__
// Sums of 8-bit values times 14-bit weights, two taps per multiply-add: the bytes of two taps
// are interleaved, widened to 16 bits and multiplied by the weight pair (w0, w1). The sums are
// the same integers the plain loops make, so both give the same pixels.
inline __m128i WeightPair(int32_t w0, int32_t w1)
{
    return _mm_set1_epi32(
        static_cast<int32_t>((static_cast<uint32_t>(w0) & 0xFFFF) | static_cast<uint32_t>(w1) << 16));
}

inline __m128i ToBytes(__m128i sums)
{
    return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(kHalf)), kBits);
}
#endif

// One intermediate row: `n` source rows weighted and summed over `span` bytes.
void VerticalTaps(const uint8_t* const* rows, const int32_t* w, int n, size_t span, uint8_t* out)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= span; i += 16) {
        __m128i s0 = zero, s1 = zero, s2 = zero, s3 = zero;
        for (int t = 0; t < n; t += 2) {
            const bool pair = t + 1 < n;
            const __m128i ww = WeightPair(w[t], pair ? w[t + 1] : 0);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t] + i));
            const __m128i b =
                pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[t + 1] + i)) : zero;
            const __m128i lo = _mm_unpacklo_epi8(a, b), hi = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), ww));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), ww));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), ww));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), ww));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ToBytes(s0), ToBytes(s1)),
                                               _mm_packs_epi32(ToBytes(s2), ToBytes(s3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < span; ++i) {
        int32_t v = 0;
        for (int t = 0; t < n; ++t)
            v += rows[t][i] * w[t];
        out[i] = Fixed(v);
    }
}

// One output pixel from `n` neighbouring pixels of the intermediate row.
inline void HorizontalTaps(const uint8_t* p, const int32_t* w, int n, uint8_t* dst)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    int t = 0;
    for (; t + 1 < n; t += 2, p += 8) {
        const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i mixed = _mm_unpacklo_epi8(two, _mm_srli_si128(two, 4)); // b0 b1 g0 g1 r0 r1 a0 a1
        sums =
            _mm_add_epi32(sums, _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), WeightPair(w[t], w[t + 1])));
    }
    if (t < n) {
        uint32_t one;
        std::memcpy(&one, p, 4);
        const __m128i mixed = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(one)), zero);
        sums = _mm_add_epi32(sums, _mm_madd_epi16(_mm_unpacklo_epi8(mixed, zero), WeightPair(w[t], 0)));
    }
    const __m128i words = _mm_packs_epi32(ToBytes(sums), zero);
    const uint32_t pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
    std::memcpy(dst, &pixel, 4);
#else
    int32_t b = 0, g = 0, red = 0, a = 0;
    for (int t = 0; t < n; ++t, p += 4) {
        b += p[0] * w[t];
        g += p[1] * w[t];
        red += p[2] * w[t];
        a += p[3] * w[t];
    }
    dst[0] = Fixed(b);
    dst[1] = Fixed(g);
    dst[2] = Fixed(red);
    dst[3] = Fixed(a);
#endif
}

// Below this much work (source bytes times vertical taps, about a millisecond) a second thread
// costs more than it saves.
constexpr double kThreadedWork = 4e6;
// More threads than this gain little: the rows' reads share one memory bus.
constexpr unsigned kMostThreads = 4;

// Row by row: down the columns first into one intermediate row, then across it. Only the
// columns some tap reads are touched, so a block of a large enlargement costs what the block
// shows. A large job is shared among threads: the fit-to-window shrink of a photo is the largest
// piece of work between a key and the picture after the decoding.
std::optional<Bitmap> Resample(const Bitmap& bitmap, const AxisTaps& tx, const AxisTaps& ty, int width,
                               int height)
{
    std::optional<Bitmap> out = Bitmap::Create(width, height);
    if (!out)
        return std::nullopt;
    const int columns = tx.highest - tx.lowest;
    if (columns <= 0)
        return std::nullopt;
    const size_t span = static_cast<size_t>(columns) * 4;
    const size_t left = static_cast<size_t>(tx.lowest) * 4;
    uint8_t* const target = out->data();
    const size_t stride = out->stride();

    // Output rows [y0, y1), each worker with an intermediate row of its own.
    auto resampleRows = [&](int y0, int y1) {
        std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[span]);
        std::unique_ptr<const uint8_t*[]> rows(
            new (std::nothrow) const uint8_t*[static_cast<size_t>(ty.highest - ty.lowest)]);
        if (!line || !rows)
            return false;
        for (int y = y0; y < y1; ++y) {
            const int n = ty.count[y];
            for (int t = 0; t < n; ++t)
                rows[static_cast<size_t>(t)] = bitmap.row(ty.first[y] + t) + left;
            VerticalTaps(rows.get(), ty.weights.data() + ty.start[y], n, span, line.get());

            uint8_t* dst = target + stride * static_cast<size_t>(y);
            for (int x = 0; x < width; ++x, dst += 4)
                HorizontalTaps(line.get() + static_cast<size_t>(tx.first[x] - tx.lowest) * 4,
                               tx.weights.data() + tx.start[x], tx.count[x], dst);
        }
        return true;
    };

    // Bands of rows for up to kMostThreads threads (this one among them), each with work enough.
    const double work = static_cast<double>(span) * static_cast<double>(ty.weights.size());
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
    const int bands = static_cast<int>(
        std::min({static_cast<double>(cores), 1.0 + work / kThreadedWork, static_cast<double>(height)}));
    auto bandStart = [&](int band) { return static_cast<int>(int64_t{height} * band / bands); };
    std::vector<char> done(static_cast<size_t>(bands), 1);
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band) {
        char& ok = done[static_cast<size_t>(band)];
        const int y0 = bandStart(band), y1 = bandStart(band + 1);
        try {
            helpers.emplace_back([&resampleRows, &ok, y0, y1] { ok = resampleRows(y0, y1); });
        } catch (const std::system_error&) {
            ok = resampleRows(y0, y1); // no thread to be had: its rows here
        }
    }
    done[0] = resampleRows(0, bandStart(1));
    for (std::thread& helper : helpers)
        helper.join();
    if (std::find(done.begin(), done.end(), 0) != done.end())
        return std::nullopt;
    return out;
}

bool Inside(const Bitmap& bitmap, Rect r)
{
    return r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0 && r.x <= bitmap.width() - r.width &&
           r.y <= bitmap.height() - r.height;
}

void MakeOpaque(Bitmap& bitmap)
{
    uint8_t* p = bitmap.data();
    for (size_t i = 3; i < bitmap.sizeBytes(); i += 4)
        p[i] = 255;
}

// The part of a `block` rectangle placed at `at` that falls inside `target`.
bool Clip(const Bitmap& target, const Bitmap& block, Rect& source, Point& at)
{
    source.width = std::min(source.width, block.width() - source.x);
    source.height = std::min(source.height, block.height() - source.y);
    if (at.x < 0) {
        source.x -= at.x;
        source.width += at.x;
        at.x = 0;
    }
    if (at.y < 0) {
        source.y -= at.y;
        source.height += at.y;
        at.y = 0;
    }
    source.width = std::min(source.width, target.width() - at.x);
    source.height = std::min(source.height, target.height() - at.y);
    return source.x >= 0 && source.y >= 0 && source.width > 0 && source.height > 0;
}

} // namespace

std::optional<Bitmap> StretchRegion(const Bitmap& bitmap, Rect source, int width, int height,
                                    StretchFilter filter)
{
    if (width <= 0 || height <= 0 || !Inside(bitmap, source))
        return std::nullopt;
    if (filter == StretchFilter::Nearest) {
        std::optional<Bitmap> out = Bitmap::Create(width, height);
        if (!out)
            return std::nullopt;
        std::vector<int> columns(width);
        for (int x = 0; x < width; ++x)
            columns[x] =
                source.x + static_cast<int>(int64_t{2 * x + 1} * source.width / (2 * int64_t{width}));
        for (int y = 0; y < height; ++y) {
            const int sy =
                source.y + static_cast<int>(int64_t{2 * y + 1} * source.height / (2 * int64_t{height}));
            const uint8_t* src = bitmap.row(sy);
            uint8_t* dst = out->row(y);
            for (int x = 0; x < width; ++x)
                std::memcpy(dst + static_cast<size_t>(x) * 4, src + static_cast<size_t>(columns[x]) * 4, 4);
        }
        return out;
    }
    const AxisTaps tx =
        BuildTaps(source.x, source.width, width, 0, width, source.x, source.x + source.width, Kernel::Box);
    const AxisTaps ty = BuildTaps(source.y, source.height, height, 0, height, source.y,
                                  source.y + source.height, Kernel::Box);
    return Resample(bitmap, tx, ty, width, height);
}

std::optional<Bitmap> ResampleSmoothRegion(const Bitmap& bitmap, int width, int height, Rect region,
                                           int hasAlpha)
{
    if (bitmap.empty() || width <= 0 || height <= 0)
        return std::nullopt;
    const int x0 = std::max(region.x, 0), y0 = std::max(region.y, 0);
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{region.x} + region.width, width));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{region.y} + region.height, height));
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    const AxisTaps tx = BuildTaps(0, bitmap.width(), width, x0, x1 - x0, 0, bitmap.width(), Kernel::Tent);
    const AxisTaps ty = BuildTaps(0, bitmap.height(), height, y0, y1 - y0, 0, bitmap.height(), Kernel::Tent);
    std::optional<Bitmap> out = Resample(bitmap, tx, ty, x1 - x0, y1 - y0);
    if (out && hasAlpha != 1)
        MakeOpaque(*out);
    return out;
}

std::optional<Bitmap> ResampleSmooth(const Bitmap& bitmap, int width, int height, int hasAlpha)
{
    return ResampleSmoothRegion(bitmap, width, height, {0, 0, width, height}, hasAlpha);
}

void CopyOpaque(Bitmap& target, const Bitmap& block, Rect source, Point at)
{
    if (!Clip(target, block, source, at))
        return;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* src = block.row(source.y + y) + static_cast<size_t>(source.x) * 4;
        uint8_t* dst = target.row(at.y + y) + static_cast<size_t>(at.x) * 4;
        std::memcpy(dst, src, static_cast<size_t>(source.width) * 4);
        for (int x = 0; x < source.width; ++x)
            dst[x * 4 + 3] = 255;
    }
}

void BlendPremultiplied(Bitmap& target, const Bitmap& block, Rect source, Point at)
{
    if (!Clip(target, block, source, at))
        return;
    for (int y = 0; y < source.height; ++y) {
        const uint8_t* src = block.row(source.y + y) + static_cast<size_t>(source.x) * 4;
        uint8_t* dst = target.row(at.y + y) + static_cast<size_t>(at.x) * 4;
        for (int x = 0; x < source.width; ++x, src += 4, dst += 4) {
            const unsigned keep = 255 - src[3];
            for (int c = 0; c < 3; ++c) {
                // d * keep / 255, rounded, without a division.
                const unsigned t = dst[c] * keep + 128;
                dst[c] = static_cast<uint8_t>(std::min(255u, src[c] + ((t + (t >> 8)) >> 8)));
            }
            dst[3] = 255;
        }
    }
}

void FillColour(Bitmap& target, Rect area, int32_t colour)
{
    const uint8_t pixel[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour), 255};
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.width, target.width());
    const int y1 = std::min(area.y + area.height, target.height());
    if (x1 <= x0 || y1 <= y0)
        return;
    uint8_t* first = target.row(y0) + static_cast<size_t>(x0) * 4;
    for (int x = 0; x < x1 - x0; ++x)
        std::memcpy(first + static_cast<size_t>(x) * 4, pixel, 4);
    for (int y = y0 + 1; y < y1; ++y)
        std::memcpy(target.row(y) + static_cast<size_t>(x0) * 4, first, static_cast<size_t>(x1 - x0) * 4);
}

void FillTiled(Bitmap& target, const Bitmap& tile)
{
    if (tile.empty() || target.empty())
        return;
    for (int y = 0; y < target.height(); ++y) {
        const uint8_t* src = tile.row(y % tile.height());
        uint8_t* dst = target.row(y);
        for (int x = 0; x < target.width(); x += tile.width()) {
            const int n = std::min(tile.width(), target.width() - x);
            std::memcpy(dst + static_cast<size_t>(x) * 4, src, static_cast<size_t>(n) * 4);
        }
        for (int x = 0; x < target.width(); ++x)
            dst[x * 4 + 3] = 255;
    }
}

} // namespace lumo
