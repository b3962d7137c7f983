// Pictures made ahead of time by the read-ahead: the loader takes one (of the file as it is now)
// instead of decoding the file again. The picture layer keeps them; the loader only asks.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "viewer/core/plugin_offer.h"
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
    // How far the read-ahead's offer of `path8` to the plug-ins went when it passed the file over,
    // handed over once; nothing when it did not, or the file changed since.
    virtual std::optional<PluginOffer> TakePluginOffer(const std::string& path8) const = 0;
};

// Nothing made ahead but how far the read-ahead's offer of one file went, as an open in another
// process than the read-ahead's is told it.
class OfferMadeAhead : public PicturesAhead {
  public:
    OfferMadeAhead(std::string path8, std::optional<PluginOffer> offer)
        : path_(std::move(path8)), offer_(offer)
    {
    }
    std::optional<Bitmap> TakeDecoded(const std::string&) const override { return std::nullopt; }
    std::optional<PluginPicture> TakePluginPicture(const std::string&, size_t) const override
    {
        return std::nullopt;
    }
    std::optional<PluginOffer> TakePluginOffer(const std::string& path8) const override
    {
        return path8 == path_ ? std::exchange(offer_, std::nullopt) : std::nullopt;
    }

  private:
    std::string path_;
    mutable std::optional<PluginOffer> offer_;
};

} // namespace lumo
