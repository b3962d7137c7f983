// What a worker inherits from the viewer that starts it: its channel's descriptor number and the
// environment variables it keeps.
#pragma once

#include <string_view>

namespace lumo::worker {

// The descriptor a worker finds its channel on.
inline constexpr int kChannelFd = 3;

// Whether a worker keeps this environment variable ("NAME=value"): the locale, fontconfig's
// switches, the folders the specimen plug-in and fontconfig read, the program's own test
// switches and the sanitizers' options; nothing else (no LD_PRELOAD, no display, no session bus).
bool KeepsVariable(std::string_view entry);

} // namespace lumo::worker
