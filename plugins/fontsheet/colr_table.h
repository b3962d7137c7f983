// The COLR table read with bounds checks: version 0 layers, and version 1 base glyphs, layers,
// clip boxes and paint records, each paint turned into one of a few kinds (every transform paint
// becomes an affine matrix; variable paints are read at their default values).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/byte_reader.h"

namespace lumo::fontsheet {

// x' = xx x + xy y + dx, y' = yx x + yy y + dy.
struct Affine {
    double xx = 1, xy = 0, yx = 0, yy = 1, dx = 0, dy = 0;

    Affine operator*(const Affine& b) const
    {
        return {xx * b.xx + xy * b.yx, xx * b.xy + xy * b.yy,      yx * b.xx + yy * b.yx,
                yx * b.xy + yy * b.yy, xx * b.dx + xy * b.dy + dx, yx * b.dx + yy * b.dy + dy};
    }
    void Apply(double x, double y, double& ox, double& oy) const
    {
        ox = xx * x + xy * y + dx;
        oy = yx * x + yy * y + dy;
    }
    bool Invert(Affine& out) const;
};

struct ColourStop {
    double offset;
    uint16_t paletteIndex;
    double alpha;
};

enum class Extend { Pad, Repeat, Reflect };

struct Paint {
    enum Kind { None, Layers, Solid, Linear, Radial, Sweep, Glyph, ColrGlyph, Transform, Composite };
    Kind kind = None;
    uint64_t child = 0; // the paint drawn inside (glyph, transform) or the source (composite)
    uint64_t backdrop = 0;
    uint32_t firstLayer = 0, layerCount = 0;
    uint16_t glyph = 0;
    uint16_t paletteIndex = 0;
    double alpha = 1;
    int mode = 0;
    Affine transform;
    // Gradients: points and radii in font units, angles in degrees.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0, r0 = 0, r1 = 0;
    Extend extend = Extend::Pad;
    std::vector<ColourStop> stops;
};

struct ClipRect {
    double xMin, yMin, xMax, yMax;
};

class ColrTable {
  public:
    explicit ColrTable(std::span<const uint8_t> table);

    // Where the version 1 paint of a base glyph starts.
    std::optional<uint64_t> RootPaint(uint16_t glyph) const;
    std::optional<uint64_t> LayerPaint(uint32_t index) const;
    std::optional<ClipRect> Clip(uint16_t glyph) const;
    // Version 0: the (glyph, palette index) layers of a base glyph, bottom first.
    std::vector<std::pair<uint16_t, uint16_t>> Layers(uint16_t glyph) const;
    bool Read(uint64_t at, Paint& out) const;

  private:
    bool ReadColourLine(uint64_t at, bool variable, Paint& out) const;
    ByteReader in_;
    uint16_t version_ = 0;
    uint32_t v0Count_ = 0, v0Records_ = 0, v0Layers_ = 0, v0LayerCount_ = 0;
    uint32_t baseList_ = 0, layerList_ = 0, clipList_ = 0;
};

} // namespace lumo::fontsheet
