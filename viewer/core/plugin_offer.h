// How far an offer of a file to the plug-ins went without a picture coming of it: the read-ahead
// says it, so that opening the file goes on from there and no plug-in is asked about it twice.
#pragma once

#include <cstdint>

namespace lumo {

struct PluginOffer {
    // The modules, in load order, the offer went past: each declined the file (or its filters did
    // not name it), or was an image plug-in that took it and then made no picture.
    uint32_t passed = 0;
    // The module after them said yes to the file as an archive plug-in, and the offer stopped
    // there; otherwise every module was passed.
    bool claimed = false;
    // An image plug-in among those passed took the file and then made no picture, which leaves
    // the file unsupported whatever a later route makes of it.
    bool failedAfterYes = false;
    // Whether the modules' filters decided who was asked (CheckExt_SPI): an offer made the other
    // way asked other modules.
    bool checkedExtensions = true;
    bool operator==(const PluginOffer&) const = default;
};

} // namespace lumo
