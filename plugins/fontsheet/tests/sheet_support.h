// Shared helpers of the fontsheet tests that draw: a sheet or preview drawn into a picture of
// its own with what the renderer reports it drew.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "plugin_api/plugin_api.h"
#include "plugins/fontsheet/sheet.h"
#include "plugins/fontsheet/tests/test_support.h"

namespace lumo::fontsheet_test {

using namespace lumo::fontsheet;

// Gives drawing tests one call that loads a font, draws it into memory and hands back the
// specimen, the pixels and the draw log together. Tests take settings, adjust them, render, then
// look up logged rectangles by element name and probe the canvas inside them. The canvas draws
// into the pixel buffer held beside it, so that buffer must keep its size and storage for as long
// as the canvas is used.
inline SheetSettings Defaults()
{
    return ReadSheetSettings("/nonexistent/fontsheet.ini");
}

struct Rendered {
    Specimen specimen;
    std::vector<uint8_t> pixels;
    // Null until a render function has sized `pixels`, because the canvas needs the buffer's final
    // address; LowestInk relies on it being set.
    std::unique_ptr<Canvas> canvas;
    DrawLog log;

    // Matches come back as copies in log order, which lets tests pair the nth sample with the nth
    // label.
    std::vector<DrawRecord> All(const std::string& element) const
    {
        std::vector<DrawRecord> found;
        for (const DrawRecord& r : log)
            if (r.element == element)
                found.push_back(r);
        return found;
    }
    DrawRecord One(const std::string& element) const
    {
        const auto found = All(element);
        // A count other than one fails the test but does not stop it: the caller gets a blank
        // record when there is none, the first when there are several.
        EXPECT_EQ(found.size(), 1u) << element;
        return found.empty() ? DrawRecord{} : found.front();
    }
    // Lowest row inside `r` with a pixel that differs from `background`, -1 when none.
    int LowestInk(Rect r, uint32_t background = 0xFFFFFF) const
    {
        // `bottom` and `right` are exclusive: a bottom of 90 on a canvas 90 high starts at row 89.
        // The rectangle is clipped to the canvas, and an empty one gives -1.
        for (int y = std::min(r.bottom, canvas->height()) - 1; y >= std::max(r.top, 0); --y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, canvas->width()); ++x)
                if (canvas->Pixel(x, y) != background)
                    return y;
        return -1;
    }
};

inline std::unique_ptr<Rendered> RenderSheet(const std::string& font, const SheetSettings& s,
                                             SystemSettings system = {})
{
    auto out = std::make_unique<Rendered>();
    const int code = LoadSheetSpecimen(ReadBytes(font), system, s, out->specimen);
    // ASSERT macros need a void function, so the failure is noted here and null is returned;
    // callers check the pointer before using it.
    EXPECT_EQ(code, ResultOk) << font;
    if (code != ResultOk)
        return nullptr;
    const size_t stride = (3 * static_cast<size_t>(s.bmpWidth) + 3) & ~size_t(3);
    out->pixels.assign(stride * s.bmpHeight, 0);
    out->canvas = std::make_unique<Canvas>(out->pixels.data(), s.bmpWidth, s.bmpHeight, stride);
    DrawSheet(out->specimen, s, *out->canvas, &out->log);
    return out;
}

// Unlike RenderSheet, this draws even after a failed load and never returns null, so callers need
// no pointer check.
inline std::unique_ptr<Rendered> RenderPreview(const std::string& font, const PreviewSettings& s)
{
    auto out = std::make_unique<Rendered>();
    EXPECT_EQ(LoadPreviewSpecimen(ReadBytes(font), false, out->specimen), ResultOk);
    const size_t stride = (3 * static_cast<size_t>(s.bmpWidth) + 3) & ~size_t(3);
    out->pixels.assign(stride * s.bmpHeight, 0);
    out->canvas = std::make_unique<Canvas>(out->pixels.data(), s.bmpWidth, s.bmpHeight, stride);
    DrawPreview(out->specimen, s, *out->canvas, &out->log);
    return out;
}

} // namespace lumo::fontsheet_test
