// librsvg and cairo, loaded when the first SVG glyph is drawn: they bring glib, gio and pango
// along (about 4 ms of loading), which no other font and no start of the viewer should pay for.
#pragma once

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace lumo::fontsheet {

struct SvgLibrary {
    decltype(&rsvg_handle_new_from_data) newFromData;
    decltype(&rsvg_handle_has_sub) hasSub;
    decltype(&rsvg_handle_get_geometry_for_layer) geometryForLayer;
    decltype(&rsvg_handle_set_stylesheet) setStylesheet;
    decltype(&rsvg_handle_render_layer) renderLayer;
    decltype(&g_object_unref) unref;
    decltype(&g_error_free) errorFree;
    decltype(&cairo_image_surface_create) surfaceCreate;
    decltype(&cairo_create) create;
    decltype(&cairo_translate) translate;
    decltype(&cairo_scale) scale;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_surface_flush) surfaceFlush;
    decltype(&cairo_surface_status) surfaceStatus;
    decltype(&cairo_image_surface_get_data) surfaceData;
    decltype(&cairo_image_surface_get_stride) surfaceStride;
    decltype(&cairo_surface_destroy) surfaceDestroy;
};

// The libraries, loaded once for the life of the process (glib cannot be unloaded); null when
// they are not installed, and SVG glyphs then draw as their outlines.
const SvgLibrary* LoadSvgLibrary();

} // namespace lumo::fontsheet
