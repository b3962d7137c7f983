// Pictures made ahead of time by the read-ahead: the loader takes one (of the file as it is now)
// instead of decoding the file again. The picture layer keeps them; the loader only asks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/plugin_host.h"

namespace lumo {

class PicturesAhead {
  public:
    virtual ~PicturesAhead() = default;
    // The picture the built-in decoders made of `path8` ahead, handed over once; nothing when none
    // was made or the file changed since.
    virtual std::optional<Bitmap> TakeDecoded(const std::string& path8) const = 0;
    // The picture image plug-in `module` made of `path8` ahead, handed over once.
    virtual std::optional<PluginPicture> TakePluginPicture(const std::string& path8, size_t module) const = 0;
};

} // namespace lumo
