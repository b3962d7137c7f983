// Every setting of the viewer, plus the view state kept beside them, in one record that the shell
// and the imaging code share. Filled once by LoadSettings; SaveSettings writes a subset back.
#pragma once

#include <cstdint>
#include <string>

namespace lumo {

// A colour as 0x00BBGGRR, or -1 for the system colour.
using Colour = int32_t;
inline constexpr Colour kSystemColour = -1;

// A key pair of the file-manager keys: modifier virtual-key code (0 = none) and key code.
struct KeyPair {
    int modifier = 0;
    int key = 0;
    bool operator==(const KeyPair&) const = default;
};

// The next and the previous photo of a camera folder decoded to cover a full-HD screen (24 MB
// each for 24 megapixels). The whole 24-megapixel picture (96 MB) is then decoded when zoom, save
// or print asks for it rather than behind the reduced one: that keeps the viewer's memory close
// to the lean viewers'. Larger budgets buy instant zoom.
// Every extension the built-in decoders open, for an INI without WICExt. Compared as substrings, so
// ".tif", ".ico", ".jpe" and ".avif" pass by ".tiff", ".icon", ".jpeg" and ".avifs".
// Each names a row of the format table in viewer/imaging, which says how its files are read.
inline constexpr char kBuiltInWicExt[] =
    ".bmp.jpeg.jpg.png.apng.gif.hdp.wdp.jxr.tiff.icon.webp.avifs.heic.heif.jxl";
inline constexpr int kDefaultCacheMegabytes = 64;
// CacheMegabytes left unset: kDefaultCacheMegabytes for every full-HD screen's worth of the
// screen's device pixels, so a 4K or a 2x screen keeps as many pictures ahead as a full-HD one.
inline constexpr int kCacheForTheScreen = -1;
// A decode or plug-in call that has not answered after this many seconds is given up as
// unsupported: long enough for a photo of hundreds of megapixels on a slow machine, short
// enough that a plug-in that never returns does not hold the picture for good.
inline constexpr int kDefaultDecodeTimeoutSeconds = 20;

struct ViewerSettings {
    bool SuperLumo = false;
    bool NoLogicalSort = false;
    int SortMethod = 1;
    bool SortDescending = false;
    bool ActiveFiler = true;
    bool ignoreSystemFile = true;
    bool ignoreHiddenFile = false;
    bool RereadFileList = false;
    int WindowLeft = 0;
    int WindowTop = 0;
    int WindowWidth = 320;
    int WindowHeight = 240;
    KeyPair FilerNext{0, 0x28}; // DOWN
    KeyPair FilerPrev{0, 0x26}; // UP
    int ScrollDot = 10;
    bool WindowMode = true;
    bool AlwaysOnTop = false;
    bool FitOut = true;
    bool FitIn = false;
    bool FitWidth = false;
    int ZoomPercent = 100; // view state, never stored
    int ZoomStep = 25;
    int Rotation = 0;    // view state: 0, 90, 180, 270 clockwise
    bool Mirror = false; // view state, set from Exif
    bool ExitByDoubleClick = false;
    Colour WindowBGColor = kSystemColour;
    Colour ScreenBGColor = kSystemColour;
    Colour FontColor = 0xFFFFFF;
    double PrintMargin = 2.0;
    bool MemorizeFolder = false;
    bool ShowMenuBar = true;
    bool CGSizeInMenuBar = true;
    bool CGColorInMenuBar = false;
    bool ArcNoInTitleBar = false;
    bool ArcFilenameInTilteBar = false;
    bool SearchInArchive = true;
    int MaxSizeInArchive = 20;
    int CacheMegabytes = kCacheForTheScreen; // for pictures decoded ahead; 0: none
    int DecodeTimeoutSeconds = kDefaultDecodeTimeoutSeconds; // 0: no limit
    bool BaseCentral = true;
    bool AssociatedIcon = false;
    bool FontFile = false; // view state: the current file is a font file
    bool Anime = true;
    bool CheckExt_SPI = true;
    double ShowToolTip = 0.4;
    double HideToolTip = 3.0;
    bool English = false;
    std::string WICExt = kBuiltInWicExt; // 8-bit text, at most 259 bytes
    bool LoopCount = false;
    bool Explorer = false;
    bool AutoAnime = false;
    int SlideShowInterval = 5;
    bool SlideShowActive = false; // view state
    bool Linear = false;
    bool Exif = false;
    // Pictures are converted from the colours their files describe to the display's profile.
    bool ColorManagement = true;
    bool MaxTimes = false;
    bool CgOnlyMode = false;
    bool Debug = false;
    bool MouseNextPrev = false;
    bool MouseNextPrevShift = false;
    bool LoopInArc = false;
    std::u16string SpiDir; // at most 259 characters; empty = the program's folder
    bool BgBmp = false;

    bool operator==(const ViewerSettings&) const = default;
};

} // namespace lumo
