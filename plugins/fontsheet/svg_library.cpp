// Loading librsvg and cairo on first use, and the functions the SVG glyph reader calls.
#include "plugins/fontsheet/svg_library.h"

#include <dlfcn.h>

#include <mutex>

namespace lumo::fontsheet {

namespace {

// T is deduced from the table member passed as out, so the cast gives the symbol the signature
// declared in the header. Only the name string ties the two together: a name paired with the wrong
// member still compiles and is then called with the wrong arguments.
template <class T> bool Resolve(void* library, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(library, name));
    return out != nullptr;
}

bool Load(SvgLibrary& api)
{
    // Each library by its run-time name; they stay loaded.
    void* rsvg = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
    void* cairo = dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
    void* gobject = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    void* glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!rsvg || !cairo || !gobject || !glib)
        return false;
    // The chain stops at the first symbol that is not found and leaves the members after it unset,
    // so the table may be used only when the whole chain holds.
    return Resolve(rsvg, "rsvg_handle_new_from_data", api.newFromData) &&
           Resolve(rsvg, "rsvg_handle_has_sub", api.hasSub) &&
           Resolve(rsvg, "rsvg_handle_get_geometry_for_layer", api.geometryForLayer) &&
           Resolve(rsvg, "rsvg_handle_set_stylesheet", api.setStylesheet) &&
           Resolve(rsvg, "rsvg_handle_render_layer", api.renderLayer) &&
           Resolve(gobject, "g_object_unref", api.unref) && Resolve(glib, "g_error_free", api.errorFree) &&
           Resolve(cairo, "cairo_image_surface_create", api.surfaceCreate) &&
           Resolve(cairo, "cairo_create", api.create) && Resolve(cairo, "cairo_translate", api.translate) &&
           Resolve(cairo, "cairo_scale", api.scale) && Resolve(cairo, "cairo_destroy", api.destroy) &&
           Resolve(cairo, "cairo_surface_flush", api.surfaceFlush) &&
           Resolve(cairo, "cairo_surface_status", api.surfaceStatus) &&
           Resolve(cairo, "cairo_image_surface_get_data", api.surfaceData) &&
           Resolve(cairo, "cairo_image_surface_get_stride", api.surfaceStride) &&
           Resolve(cairo, "cairo_surface_destroy", api.surfaceDestroy);
}

} // namespace

const SvgLibrary* LoadSvgLibrary()
{
    static SvgLibrary api;
    static bool loaded = false;
    static std::once_flag once;
    // Callers that arrive together wait here until one of them has finished loading, so none sees
    // a half-filled table. A failed load is remembered as well: later calls return null without
    // trying again.
    std::call_once(once, [] { loaded = Load(api); });
    return loaded ? &api : nullptr;
}

} // namespace lumo::fontsheet
