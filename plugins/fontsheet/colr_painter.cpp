// COLR glyphs: the paint graph of a version 1 glyph (fills, gradients, transforms, composites,
// clip boxes) or the layers of a version 0 glyph, drawn in palette 0 into floating-point layers.
// FreeType gives the outlines and the palette; the drawing is ours, because no library this
// program uses draws the paint graph.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plugins/fontsheet/colour_blend.h"
#include "plugins/fontsheet/colour_glyph.h"
#include "plugins/fontsheet/colr_table.h"

namespace lumo::fontsheet {

namespace {

// Nested paints followed at most; real fonts use a handful, a cycle or a hostile font would go on.
constexpr int kMaxPaintDepth = 64;
// Paint records drawn for one glyph at most, so that shared layers cannot multiply the work.
constexpr int kMaxPaintRecords = 10000;
// Pixels filled, masked or composited for one glyph at most: fifty paints over a large emoji
// stay far below, while a graph that fills its whole area thousands of times stops.
constexpr long kMaxPixelWork = 1L << 26;
// Composites nested at most: each holds two layers of the glyph's size while its parts draw.
constexpr int kMaxCompositeDepth = 4;
// How far from the pen a glyph's area may reach, in ems: real glyphs stay within one or two.
constexpr double kMaxReachEms = 8.0;
constexpr uint16_t kForegroundIndex = 0xFFFF;

struct Stop {
    double offset;
    Rgba colour;
};

class Painter {
  public:
    Painter(FT_Face face, const ColrTable& table, uint32_t foreground) : face_(face), table_(table)
    {
        FT_Palette_Data data;
        FT_Color* colours = nullptr;
        if (FT_Palette_Data_Get(face, &data) == 0 && data.num_palettes > 0 &&
            FT_Palette_Select(face, 0, &colours) == 0 && colours)
            palette_.assign(colours, colours + data.num_palette_entries);
        foreground_ = {static_cast<float>((foreground >> 16) & 0xFF) / 255.0f,
                       static_cast<float>((foreground >> 8) & 0xFF) / 255.0f,
                       static_cast<float>(foreground & 0xFF) / 255.0f, 1.0f};
    }

    // The device rectangle drawn: pixel (i, j) covers x in [x0 + i, x0 + i + 1) to the right of the
    // pen and y in [y0 + j, y0 + j + 1) below the baseline.
    void SetArea(int x0, int y0, int width, int height)
    {
        x0_ = x0;
        y0_ = y0;
        w_ = width;
        h_ = height;
    }

    // Bounds of everything the glyphs of the graph can cover, in device pixels.
    void MeasureStart()
    {
        measuring_ = true;
        budget_ = kMaxPaintRecords;
        minX_ = minY_ = 1e30;
        maxX_ = maxY_ = -1e30;
    }
    bool Measured(double& minX, double& minY, double& maxX, double& maxY) const
    {
        minX = minX_, minY = minY_, maxX = maxX_, maxY = maxY_;
        return maxX_ > minX_ && maxY_ > minY_;
    }
    void DrawStart()
    {
        measuring_ = false;
        budget_ = kMaxPaintRecords;
        work_ = 0;
    }

    void Draw(uint64_t at, const Affine& m, Layer& dst, const Mask* clip, int depth);
    void DrawLayers(unsigned glyph, const Affine& m, Layer& dst);

  private:
    bool GlyphMask(unsigned glyph, const Affine& m, const Mask* clip, Mask& mask);
    Rgba Colour(uint16_t paletteIndex, double alpha) const;
    std::vector<Stop> Stops(const Paint& paint) const;
    template <class TAt>
    void FillGradient(const std::vector<Stop>& stops, Extend extend, const Affine& m, Layer& dst,
                      const Mask* clip, TAt at);
    void FillSolid(Rgba colour, Layer& dst, const Mask* clip);

    FT_Face face_;
    const ColrTable& table_;
    std::vector<FT_Color> palette_;
    Rgba foreground_;
    int x0_ = 0, y0_ = 0, w_ = 0, h_ = 0;
    bool measuring_ = false;
    int budget_ = kMaxPaintRecords;
    long work_ = 0;
    int composites_ = 0;
    // Counts one pass over the area; false (and no more drawing) once the work is used up.
    bool Charge()
    {
        work_ += static_cast<long>(w_) * h_;
        if (work_ > kMaxPixelWork)
            budget_ = 0;
        return work_ <= kMaxPixelWork;
    }
    double minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    std::vector<unsigned> colrGlyphs_; // the PaintColrGlyph chain being drawn, to break cycles
};

Rgba Painter::Colour(uint16_t paletteIndex, double alpha) const
{
    const float a0 = std::clamp(static_cast<float>(alpha), 0.0f, 1.0f);
    if (paletteIndex == kForegroundIndex || paletteIndex >= palette_.size())
        return {foreground_.r * a0, foreground_.g * a0, foreground_.b * a0, a0};
    const FT_Color& c = palette_[paletteIndex];
    const float a = static_cast<float>(c.alpha) / 255.0f * a0;
    return {c.red / 255.0f * a, c.green / 255.0f * a, c.blue / 255.0f * a, a};
}

std::vector<Stop> Painter::Stops(const Paint& paint) const
{
    std::vector<Stop> stops;
    for (const ColourStop& stop : paint.stops)
        stops.push_back({stop.offset, Colour(stop.paletteIndex, stop.alpha)});
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Stop& a, const Stop& b) { return a.offset < b.offset; });
    return stops;
}

Rgba ColourAt(const std::vector<Stop>& stops, double t)
{
    if (t <= stops.front().offset)
        return stops.front().colour;
    if (t >= stops.back().offset)
        return stops.back().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].offset) {
            const Stop& a = stops[i - 1];
            const Stop& b = stops[i];
            const double span = b.offset - a.offset;
            const float f = span > 0 ? static_cast<float>((t - a.offset) / span) : 1.0f;
            return {a.colour.r + (b.colour.r - a.colour.r) * f, a.colour.g + (b.colour.g - a.colour.g) * f,
                    a.colour.b + (b.colour.b - a.colour.b) * f, a.colour.a + (b.colour.a - a.colour.a) * f};
        }
    }
    return stops.back().colour;
}

// The colour line's position for `t` as its extend mode repeats or mirrors the stops.
double Extended(double t, Extend extend, double first, double last)
{
    const double span = last - first;
    if (extend == Extend::Pad || span <= 1e-9)
        return t;
    double u = (t - first) / span;
    if (extend == Extend::Repeat) {
        u -= std::floor(u);
    } else {
        u = std::fmod(std::fabs(u), 2.0);
        if (u > 1.0)
            u = 2.0 - u;
    }
    return first + u * span;
}

void Painter::FillSolid(Rgba colour, Layer& dst, const Mask* clip)
{
    if (!Charge())
        return;
    for (int j = 0; j < h_; ++j)
        for (int i = 0; i < w_; ++i) {
            const size_t k = static_cast<size_t>(j) * w_ + i;
            const float cover = clip ? (*clip)[k] : 1.0f;
            if (cover > 0)
                SourceOver(dst, k, colour, cover);
        }
}

// `at(x, y)` gives the colour line position of a point in the paint's own (font unit) space, or
// NaN where the gradient paints nothing.
template <class TAt>
void Painter::FillGradient(const std::vector<Stop>& stops, Extend extend, const Affine& m, Layer& dst,
                           const Mask* clip, TAt at)
{
    Affine inverse;
    if (stops.empty() || !m.Invert(inverse) || !Charge())
        return;
    const double first = stops.front().offset, last = stops.back().offset;
    for (int j = 0; j < h_; ++j)
        for (int i = 0; i < w_; ++i) {
            const size_t k = static_cast<size_t>(j) * w_ + i;
            const float cover = clip ? (*clip)[k] : 1.0f;
            if (cover <= 0)
                continue;
            double x, y;
            inverse.Apply(x0_ + i + 0.5, y0_ + j + 0.5, x, y);
            const double t = at(x, y);
            if (std::isnan(t))
                continue;
            SourceOver(dst, k, ColourAt(stops, Extended(t, extend, first, last)), cover);
        }
}

bool Painter::GlyphMask(unsigned glyph, const Affine& m, const Mask* clip, Mask& mask)
{
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& source = face_->glyph->outline;
    FT_Library library = face_->glyph->library;
    FT_Outline outline;
    if (source.n_points <= 0 || FT_Outline_New(library, source.n_points, source.n_contours, &outline) != 0)
        return false;
    FT_Outline_Copy(&source, &outline);
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (int p = 0; p < outline.n_points; ++p) {
        double x, y;
        m.Apply(static_cast<double>(outline.points[p].x), static_cast<double>(outline.points[p].y), x, y);
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
        maxY = std::max(maxY, y);
        // FreeType's bitmaps count rows from the top with y growing upwards.
        outline.points[p].x = std::lround(std::clamp((x - x0_) * 64.0, -1e9, 1e9));
        outline.points[p].y = std::lround(std::clamp((h_ - (y - y0_)) * 64.0, -1e9, 1e9));
    }
    if (measuring_ || !Charge()) {
        FT_Outline_Done(library, &outline);
        minX_ = std::min(minX_, minX), maxX_ = std::max(maxX_, maxX);
        minY_ = std::min(minY_, minY), maxY_ = std::max(maxY_, maxY);
        return false;
    }
    std::vector<uint8_t> gray(static_cast<size_t>(w_) * h_, 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(h_);
    bitmap.width = static_cast<unsigned>(w_);
    bitmap.pitch = w_;
    bitmap.buffer = gray.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    const FT_Error error = FT_Outline_Get_Bitmap(library, &outline, &bitmap);
    FT_Outline_Done(library, &outline);
    if (error)
        return false;
    mask.resize(gray.size());
    for (size_t k = 0; k < gray.size(); ++k)
        mask[k] = static_cast<float>(gray[k]) / 255.0f * (clip ? (*clip)[k] : 1.0f);
    return true;
}

void Painter::Draw(uint64_t at, const Affine& m, Layer& dst, const Mask* clip, int depth)
{
    Paint paint;
    if (depth > kMaxPaintDepth || --budget_ < 0 || !table_.Read(at, paint))
        return;
    switch (paint.kind) {
    case Paint::Layers:
        for (uint32_t i = 0; i < paint.layerCount && budget_ > 0; ++i)
            if (const auto layer = table_.LayerPaint(paint.firstLayer + i))
                Draw(*layer, m, dst, clip, depth + 1);
        break;
    case Paint::Glyph: {
        Mask mask;
        if (GlyphMask(paint.glyph, m, clip, mask))
            Draw(paint.child, m, dst, &mask, depth + 1);
        break;
    }
    case Paint::ColrGlyph: {
        const auto root = table_.RootPaint(paint.glyph);
        if (!root || std::find(colrGlyphs_.begin(), colrGlyphs_.end(), paint.glyph) != colrGlyphs_.end())
            break;
        colrGlyphs_.push_back(paint.glyph);
        Draw(*root, m, dst, clip, depth + 1);
        colrGlyphs_.pop_back();
        break;
    }
    case Paint::Solid:
        if (!measuring_)
            FillSolid(Colour(paint.paletteIndex, paint.alpha), dst, clip);
        break;
    case Paint::Linear: {
        if (measuring_)
            break;
        const double x0 = paint.x0, y0 = paint.y0;
        double x1 = paint.x1, y1 = paint.y1;
        // The gradient runs from p0 towards p1 projected onto the normal of p0-p2.
        const double nx = -(paint.y2 - y0), ny = paint.x2 - x0;
        const double nn = nx * nx + ny * ny;
        if (nn > 1e-12) {
            const double along = ((x1 - x0) * nx + (y1 - y0) * ny) / nn;
            x1 = x0 + nx * along, y1 = y0 + ny * along;
        }
        const double vx = x1 - x0, vy = y1 - y0, vv = vx * vx + vy * vy;
        if (vv < 1e-12)
            break;
        FillGradient(Stops(paint), paint.extend, m, dst, clip,
                     [&](double x, double y) { return ((x - x0) * vx + (y - y0) * vy) / vv; });
        break;
    }
    case Paint::Radial: {
        if (measuring_)
            break;
        const double cx = paint.x0, cy = paint.y0, r0 = paint.r0;
        const double dx = paint.x1 - cx, dy = paint.y1 - cy, dr = paint.r1 - r0;
        const double a = dx * dx + dy * dy - dr * dr;
        // The largest t whose circle, of a radius not below 0, passes through the point.
        FillGradient(Stops(paint), paint.extend, m, dst, clip, [&](double x, double y) {
            const double px = x - cx, py = y - cy;
            const double b = px * dx + py * dy + r0 * dr;
            const double c = px * px + py * py - r0 * r0;
            if (std::fabs(a) < 1e-9) {
                if (std::fabs(b) < 1e-9)
                    return std::nan("");
                const double t = c / (2 * b);
                return r0 + t * dr >= 0 ? t : std::nan("");
            }
            const double disc = b * b - a * c;
            if (disc < 0)
                return std::nan("");
            const double root = std::sqrt(disc);
            const double t1 = std::max((b + root) / a, (b - root) / a);
            const double t2 = std::min((b + root) / a, (b - root) / a);
            if (r0 + t1 * dr >= 0)
                return t1;
            return r0 + t2 * dr >= 0 ? t2 : std::nan("");
        });
        break;
    }
    case Paint::Sweep: {
        if (measuring_)
            break;
        const double cx = paint.x0, cy = paint.y0, start = paint.r0, end = paint.r1;
        if (std::fabs(end - start) < 1e-9)
            break;
        // Angles grow counter-clockwise from the positive x axis, in the font's y-up space.
        FillGradient(Stops(paint), paint.extend, m, dst, clip, [&](double x, double y) {
            double angle = std::atan2(y - cy, x - cx) * 180.0 / std::numbers::pi;
            if (angle < 0)
                angle += 360.0;
            return (angle - start) / (end - start);
        });
        break;
    }
    case Paint::Transform:
        Draw(paint.child, m * paint.transform, dst, clip, depth + 1);
        break;
    case Paint::Composite: {
        if (measuring_) {
            Draw(paint.backdrop, m, dst, clip, depth + 1);
            Draw(paint.child, m, dst, clip, depth + 1);
            break;
        }
        if (composites_ >= kMaxCompositeDepth || !Charge())
            break;
        Layer backdrop(static_cast<size_t>(w_) * h_ * 4, 0.0f);
        Layer source(backdrop.size(), 0.0f);
        ++composites_;
        Draw(paint.backdrop, m, backdrop, clip, depth + 1);
        Draw(paint.child, m, source, clip, depth + 1);
        --composites_;
        Composite(backdrop, source, paint.mode);
        for (size_t k = 0; k < backdrop.size() / 4; ++k)
            SourceOver(dst, k,
                       {backdrop[4 * k], backdrop[4 * k + 1], backdrop[4 * k + 2], backdrop[4 * k + 3]},
                       1.0f);
        break;
    }
    default:
        break;
    }
}

void Painter::DrawLayers(unsigned glyph, const Affine& m, Layer& dst)
{
    for (const auto& [layerGlyph, paletteIndex] : table_.Layers(static_cast<uint16_t>(glyph))) {
        Mask mask;
        if (GlyphMask(layerGlyph, m, nullptr, mask))
            FillSolid(Colour(paletteIndex, 1.0), dst, &mask);
    }
}

} // namespace

bool PaintColrGlyph(FT_Face face, std::span<const uint8_t> colr, unsigned glyph, const ColourPlacement& place,
                    ColourImage& out)
{
    const ColrTable table(colr);
    if (glyph > 0xFFFF)
        return false;
    const uint16_t id = static_cast<uint16_t>(glyph);
    const std::optional<uint64_t> root = table.RootPaint(id);
    if (!root && table.Layers(id).empty())
        return false;
    // Font units (y up) to device pixels (y down) from the pen.
    const Affine device{place.scale, 0, 0, -place.scale, place.shiftX, 0};
    Painter painter(face, table, place.foreground);
    double minX, minY, maxX, maxY;
    Layer unused;
    const std::optional<ClipRect> clipBox = root ? table.Clip(id) : std::nullopt;
    if (clipBox) {
        minX = clipBox->xMin * place.scale + place.shiftX, maxX = clipBox->xMax * place.scale + place.shiftX;
        minY = -clipBox->yMax * place.scale, maxY = -clipBox->yMin * place.scale;
    } else {
        painter.MeasureStart();
        if (root)
            painter.Draw(*root, device, unused, nullptr, 0);
        else
            painter.DrawLayers(glyph, device, unused);
        if (!painter.Measured(minX, minY, maxX, maxY)) {
            out = ColourImage{};
            return true; // a colour glyph that covers nothing
        }
    }
    const double limit = kMaxReachEms * std::max<FT_UShort>(face->units_per_EM, 16) * place.scale;
    const int x0 = static_cast<int>(std::floor(std::clamp(minX, -limit, limit)));
    const int y0 = static_cast<int>(std::floor(std::clamp(minY, -limit, limit)));
    const int x1 = static_cast<int>(std::ceil(std::clamp(maxX, -limit, limit)));
    const int y1 = static_cast<int>(std::ceil(std::clamp(maxY, -limit, limit)));
    const long width = x1 - x0, height = y1 - y0;
    out = ColourImage{};
    if (width <= 0 || height <= 0 || width * height > kMaxColourPixels)
        return true;
    painter.SetArea(x0, y0, static_cast<int>(width), static_cast<int>(height));
    Layer layer(static_cast<size_t>(width * height) * 4, 0.0f);
    painter.DrawStart();
    if (root)
        painter.Draw(*root, device, layer, nullptr, 0);
    else
        painter.DrawLayers(glyph, device, layer);
    out.left = x0;
    out.top = -y0;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bgra = ToBgra8(layer);
    return true;
}

} // namespace lumo::fontsheet
