// The messages between the viewer and a decode worker. Each is one datagram of the channel: a
// header (magic, version, kind, payload length) and the payload, all little-endian; descriptors
// (the picture's file, the sealed pixels, the display profile) travel beside it as SCM_RIGHTS.
// A datagram that does not parse gives nothing, so a worker that sends garbage fails its request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/core/animation_facts.h"
#include "viewer/core/geometry.h"
#include "viewer/core/picture_record.h"
#include "viewer/core/plugin_offer.h"
#include "viewer/render/view_geometry.h"

namespace lumo::worker {

inline constexpr uint32_t kMagic = 0x57444D4C; // "LMDW" as little-endian bytes
inline constexpr uint16_t kVersion = 4;
// Larger payloads are refused on both sides; the channel's socket buffer holds this much.
inline constexpr size_t kMaxMessageBytes = 64 * 1024;

enum class Kind : uint16_t {
    Start = 1,   // viewer -> worker, first of all: folders and plug-ins
    Ready = 2,   // worker -> viewer: sandboxed, plug-ins loaded
    Decode = 3,  // viewer -> worker, with the picture's descriptor when it could be opened
    Cancel = 4,  // viewer -> worker, while a decode runs
    Answer = 5,  // worker -> viewer, with the pixels' descriptor when there is a picture
    Colours = 6, // viewer -> worker, with the display profile's descriptor when there is one
};

// The header as it lies on the wire; the encoder and the parser go by these offsets.
struct WireHeader {
    uint32_t magic;
    uint16_t version;
    uint16_t kind;
    uint32_t length; // payload bytes after the header
    uint32_t reserved;
};
static_assert(sizeof(WireHeader) == 16);
static_assert(offsetof(WireHeader, version) == 4 && offsetof(WireHeader, kind) == 6);
static_assert(offsetof(WireHeader, length) == 8 && offsetof(WireHeader, reserved) == 12);

// The protections a worker could not set up (Ready::missing).
enum Protection : uint32_t {
    kNoNewPrivs = 1,
    kSeccomp = 2,
    kLandlock = 4,
    kLimits = 8,
};

struct StartMessage {
    std::string pluginFolder;             // LoadPlugins' program folder
    std::string iniPath;                  // SpiDir and IgnoreSpi come from it
    std::string userPluginFolder;         // none when empty
    std::string tempFolder;               // archive members go here; the only folder a worker writes
    std::vector<std::string> readFolders; // the picture folders this worker serves, and the like
    bool operator==(const StartMessage&) const = default;
};

struct ReadyMessage {
    uint32_t missing = 0;     // Protection bits
    uint32_t landlockAbi = 0; // 0: none
    // Each loaded plug-in's file-name filters in load order (PluginFilterText), so the viewer
    // knows which files a plug-in may take without a request per extension. Not complete when
    // they would not fit in one message: the viewer then counts on any extension.
    std::vector<std::u16string> pluginFilters;
    bool filtersComplete = true;
    bool operator==(const ReadyMessage&) const = default;
};

// The ViewerSettings fields the loader reads; Rotation and Mirror come back changed when the
// picture's Exif sets them.
struct LoaderSettings {
    bool Exif = false;
    bool SearchInArchive = true;
    bool CheckExt_SPI = true;
    bool LoopInArc = false;
    bool Debug = false;
    bool ColorManagement = true;
    int32_t MaxSizeInArchive = 20;
    int32_t Rotation = 0;
    bool Mirror = false;
    std::string WICExt;
    bool operator==(const LoaderSettings&) const = default;
};

// The loader's fields from one record to the other (ViewerSettings and LoaderSettings name them
// alike).
template <class From, class To> void CopyLoaderFields(const From& from, To& to)
{
    to.Exif = from.Exif;
    to.SearchInArchive = from.SearchInArchive;
    to.CheckExt_SPI = from.CheckExt_SPI;
    to.LoopInArc = from.LoopInArc;
    to.Debug = from.Debug;
    to.ColorManagement = from.ColorManagement;
    to.MaxSizeInArchive = from.MaxSizeInArchive;
    to.Rotation = from.Rotation;
    to.Mirror = from.Mirror;
    to.WICExt = from.WICExt;
}

// What a request is for.
enum class Purpose : uint8_t {
    Show = 0,      // the picture to show: every route of the loader, the worker keeps its state
    ReadAhead = 1, // one file read ahead: a single picture of the plug-ins or the codec layer, or none
    Whole = 2,     // the codec layer's whole picture behind a reduced one
};

struct DecodeRequest {
    uint32_t id = 0;
    std::string path;     // native path the loader opens
    std::u16string entry; // the list entry
    int32_t subIndex = 0;
    int32_t direction = 1;
    // How large the picture will at most be shown; none: the whole picture.
    std::optional<ShownSizeRule> shown;
    Purpose purpose = Purpose::Show;
    LoaderSettings settings;
    std::optional<Size> activeClient; // what the host services lend plug-ins
    // A file to show that the read-ahead passed over: how far its offer to the plug-ins went, for
    // the loader to go on from there.
    std::optional<PluginOffer> pluginsFrom;
    bool operator==(const DecodeRequest&) const = default;
};

struct CancelMessage {
    uint32_t id = 0;
    bool operator==(const CancelMessage&) const = default;
};

enum class Status : uint8_t {
    Decoded = 0,   // a picture; its pixels come as a sealed descriptor
    NoPicture = 1, // the loader made none; the record says why
    Cancelled = 2,
    Failed = 3, // the worker crashed, was killed, timed out or answered nonsense (viewer side)
    // Answers to a read-ahead only:
    Several = 4,    // the file is read as several pictures (pages, frames): the window's to open
    PassedOver = 5, // neither a plug-in nor the codec layer reads it ahead
};

struct Turn {
    int32_t rotation = 0;
    bool mirror = false;
    bool operator==(const Turn&) const = default;
};

// The picture whose rows come in the descriptor: BGRA, stride width * 4.
struct PixelsMeta {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fullWidth = 0; // the source's size when the pixels are reduced
    int32_t fullHeight = 0;
    bool opaque = false;
    bool operator==(const PixelsMeta&) const = default;
};

struct DecodeAnswer {
    uint32_t id = 0;
    Status status = Status::Failed;
    PictureRecord record;
    int32_t subIndex = 0;
    int32_t lastSubIndex = -1;
    int32_t hasAlpha = 0;
    FrameInfo frame;
    std::u16string memberName;
    std::optional<Turn> turn;                // when the loader set Rotation and Mirror
    std::optional<std::u16string> clipboard; // what a plug-in put on the clipboard
    std::optional<PixelsMeta> pixels;        // with Status::Decoded
    // A read-ahead's picture made by an image plug-in: the module (in load order) that made it.
    std::optional<uint32_t> pluginModule;
    // A read-ahead that passed the file over (Several, PassedOver) after offering it to the
    // plug-ins: how far that offer went.
    std::optional<PluginOffer> pluginOffer;
    // What playback needs of the file, when the loader kept its bytes.
    std::optional<AnimationFacts> animation;
    // The view's turn a JPEG's Exif orientation asks for, whatever the Exif switch says (upright
    // for every other file), so the switch can be turned on without reading the file again.
    Turn exifTurn;
    bool operator==(const DecodeAnswer&) const;
};

struct ColoursMessage {
    bool enabled = true; // the profile, if any, comes as a descriptor
    bool operator==(const ColoursMessage&) const = default;
};

// One datagram.
std::vector<uint8_t> Encode(const StartMessage& m);
std::vector<uint8_t> Encode(const ReadyMessage& m);
std::vector<uint8_t> Encode(const DecodeRequest& m);
std::vector<uint8_t> Encode(const CancelMessage& m);
std::vector<uint8_t> Encode(const DecodeAnswer& m);
std::vector<uint8_t> Encode(const ColoursMessage& m);

// The kind of a datagram whose header is sound (magic, version, length matching the datagram).
std::optional<Kind> KindOf(std::span<const uint8_t> datagram);

// Nothing unless the datagram is a whole, well-formed message of that kind.
std::optional<StartMessage> ParseStart(std::span<const uint8_t> datagram);
std::optional<ReadyMessage> ParseReady(std::span<const uint8_t> datagram);
std::optional<DecodeRequest> ParseDecode(std::span<const uint8_t> datagram);
std::optional<CancelMessage> ParseCancel(std::span<const uint8_t> datagram);
std::optional<DecodeAnswer> ParseAnswer(std::span<const uint8_t> datagram);
std::optional<ColoursMessage> ParseColours(std::span<const uint8_t> datagram);

} // namespace lumo::worker
