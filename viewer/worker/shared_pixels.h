// Pixels (and other bulk bytes) handed between processes as sealed memfds: the writer can no
// longer change, grow or shrink them once the reader has checked them, so the reader maps them
// without a copy and without trusting the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/unique_fd.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/worker/protocol.h"

namespace lumo::worker {

// A sealed memfd of exactly these bytes; none when it cannot be made.
UniqueFd SealBytes(std::span<const uint8_t> bytes, const char* name);
// The bitmap's rows as a sealed memfd, with what the reader needs to map them.
UniqueFd SealPixels(const Bitmap& bitmap, PixelsMeta& meta);

// The file's bytes when it carries every seal and is at most `maxBytes` long.
std::optional<std::vector<uint8_t>> ReadSealedBytes(int fd, size_t maxBytes);
// The pixels mapped copy-on-write, when the descriptor carries every seal and holds exactly the
// rows `meta` describes (within the pixel budget); the bitmap owns and unmaps the mapping.
std::optional<Bitmap> MapSealedPixels(int fd, const PixelsMeta& meta);

} // namespace lumo::worker
