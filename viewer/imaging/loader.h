// From a file (or an extracted archive member) to a bitmap: the one loader every picture goes
// through, choosing between the plug-ins, the built-in frame readers, the icon picker, the ZIP
// reader and the codec layer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_read.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/viewer_settings.h"
#include "viewer/imaging/bitmap.h"
#include "viewer/imaging/codecs/decoder_table.h"
#include "viewer/imaging/format_table.h"
#include "viewer/imaging/pictures_ahead.h"
#include "viewer/imaging/plugin_host.h"
#include "viewer/imaging/temp_folder.h"

namespace lumo {

// What the viewer keeps about the current file between loads.
struct PictureState {
    // The whole file (or extracted member) when a route needed it: the decoder below reads it, the
    // Exif reader and the animation player read it too.
    SharedBytes FileBytes;
    // The decoder a frame, page or icon route opened on FileBytes, kept for the steps through them:
    // a GIF's block walk and an animated AVIF's or JPEG XL's reader live in it, made once per file.
    std::unique_ptr<Decoder> Frames;
    SharedBytes FramesOn; // the FileBytes it reads; another file's bytes want another decoder
    FormatId FramesFormat = FormatId::Jpeg;
    int SubIndex = 0;      // frame, member or icon image; -1 asks for the last
    int LastSubIndex = -1; // last member or icon image; -1 for every other file
    int HasAlpha = 0;      // 1: the alpha channel means something and the pixels are premultiplied
    FrameInfo Frame;
    std::u16string MemberName; // the archive member shown, for the title
};

// The services a decode needs besides the file.
struct Imaging {
    const PluginList& plugins;
    const TempFolder* tempFolder = nullptr; // none: archive members cannot be extracted
    const PicturesAhead* ahead = nullptr;
    // What plug-in pictures are converted to the display's colours with; none: left as made.
    const ColourManagement* colours = nullptr;
    // How large a picture the codec layer decodes here will at most be shown, when it was not
    // decoded ahead: it is reduced as far as that allows. Empty: whole.
    ShownSize shown = {};
    // The codec layer's decoders; the tests hand in their own. What they give is converted to
    // the display's colours with `colours` (shown_decode.h).
    std::span<const DecoderEntry> decoders = DecoderEntries();
};

// Archives inside archives are followed this deep; deeper ones (a ZIP that contains itself)
// are unsupported.
inline constexpr int kMaxArchiveNesting = 8;

// Loads the list entry `path`: a missing file sets the record's width to kPictureMissing. The
// picture comes upright and the view turned as ApplyOrientation says. `direction` (+1 or -1) steers
// the search for a displayable archive member.
std::optional<Bitmap> LoadPicture(const Imaging& imaging, PictureRecord& record, std::u16string_view path,
                                  ViewerSettings& settings, PictureState& state, int direction);

// Tries the routes in order on one file; `extension8` (with its dot) decides the built-in routes.
// `nesting` counts the archives this file was extracted from. The picture is as decoded: a turn of
// its own is still to be applied (Bitmap::orientation).
std::optional<Bitmap> DecodePicture(const Imaging& imaging, std::u16string_view widePath,
                                    const std::string& path8, const std::string& extension8,
                                    PictureState& state, PictureRecord& record,
                                    const ViewerSettings& settings, int direction, int nesting = 0);

// The one turn after a decode. A picture that carries a turn of its own (a TIFF's Orientation tag,
// an AVIF's or HEIF's rotation and mirror, a JPEG XL's orientation; Bitmap::orientation) is turned
// upright, and the record and the frame facts name its upright sides. With Exif on, Rotation and
// Mirror follow `exifOrientation`, a JPEG's Exif orientation (0 for every other file, which sets
// them upright). No picture (and the record unsupported) when memory for the turn runs out.
void ApplyOrientation(uint32_t exifOrientation, std::optional<Bitmap>& bitmap, PictureRecord& record,
                      PictureState& state, ViewerSettings& settings);

// ApplyOrientation's part for the view alone, for a picture already turned (one taken from the
// cache): a JPEG's Exif orientation read from FileBytes when present, else from the file's head.
void ApplyExifOrientation(const std::string& path, ViewerSettings& settings, const SharedBytes& fileBytes);

// Whether the native `path8` is read through a route of its own as several pictures (a TIFF's
// pages, an AVIF's or JPEG XL's frames): one picture decoded ahead by the codec layer cannot
// stand in for what that route shows. Reads the TIFF's directory chain or the file's head.
bool ReadAsSeveralPictures(const std::string& path8);

// The record as the bitmap describes it (32 bits per pixel).
void FillRecord(PictureRecord& record, const Bitmap& bitmap);

// The extension of a path (with its dot), as the routes compare it: lower case.
std::string LowerExtensionOf(std::u16string_view path);

} // namespace lumo
