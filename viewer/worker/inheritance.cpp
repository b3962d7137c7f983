/*
 * Checks an environment entry against an allow list: the text before the first '=' must begin with
 * a listed prefix or equal a listed name, and an entry without '=' is refused.
 */
#include "viewer/worker/inheritance.h"

namespace lumo::worker {

bool KeepsVariable(std::string_view entry)
{
    const size_t equals = entry.find('=');
    if (equals == std::string_view::npos)
        return false;
    const std::string_view name = entry.substr(0, equals);
    for (std::string_view prefix : {"LC_", "FONTCONFIG_", "LUMO_", "ASAN_", "UBSAN_", "LSAN_"})
        if (name.starts_with(prefix))
            return true;
    // These must match whole: HOMEPAGE is not kept.
    for (std::string_view exact :
         {"LANG", "LANGUAGE", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        if (name == exact)
            return true;
    return false;
}

} // namespace lumo::worker
