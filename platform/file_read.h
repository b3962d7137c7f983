// Reading a file into memory in one go: the whole of it, or its first bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lumo {

// Larger files are never read whole: sizes are kept as signed 32-bit numbers downstream, and
// no picture, font or settings file comes near this.
inline constexpr size_t kMaxFileBytes = 0x7FFFFFFF;

// The whole regular file at the native `path`, or nothing when it cannot be read, is no regular
// file or is larger than kMaxFileBytes.
LUMO_PLATFORM_API std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path);

// At most the first `n` bytes of the file (fewer when it is shorter).
LUMO_PLATFORM_API std::optional<std::vector<uint8_t>> ReadFileHead(const std::string& path, size_t n);

} // namespace lumo
