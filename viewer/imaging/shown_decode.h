// Pictures on their way to the screen: converted to the display's colours by the colour
// management the viewer hands in, so every route to pixels (files, read-ahead, archive members,
// frames, pages, icons) shows colours the same way while the codec layer itself stays free of state.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "viewer/imaging/codecs/decoder_table.h"

namespace lumo {

class ColourManagement;

// A decode whose picture comes out in the display's colours (none: left as decoded, its colour
// description attached); a decoder that tells of its rows has them converted as it goes.
std::optional<Bitmap> DecodeShown(const ColourManagement* colours, DecodeOptions options,
                                  const std::function<std::optional<Bitmap>(const DecodeOptions&)>& decode);

// The whole file through `entries` (DecodeFile), shown as DecodeShown says.
std::optional<Bitmap> DecodeShownFile(std::span<const DecoderEntry> entries, const ColourManagement* colours,
                                      const std::string& path, const DecodeOptions& options = {});

// A frame, page or icon image decoded whole, to the display's colours.
void ShowFrame(const ColourManagement* colours, Bitmap& bitmap);

} // namespace lumo
