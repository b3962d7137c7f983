/*
 * Turns picture, file and settings state into the short UTF-16 texts the viewer displays, and
 * pushes menu texts, ticks and titles to the window through WindowPort. UpdateMenuState asks the
 * title functions and the status formatter for their strings, while BuildInfoText joins the same
 * status with facts that ReadFileFacts takes from disk. Nothing is kept between calls, so a
 * changed setting appears only once the caller runs these functions again. The English flag picks
 * between English and Japanese wording.
 */
#include "viewer/app/status_texts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/platform.h"
#include "viewer/core/command_ids.h"

namespace lumo {

// Widens byte by byte without decoding, so only 7-bit text comes out right; UTF-8 paths must not
// go through here.
std::u16string Ascii(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

namespace {

std::u16string Number(int64_t value)
{
    return Ascii(std::to_string(value));
}

// Pads to at least two digits and never cuts: 7 gives "07", 12 stays "12".
std::u16string TwoDigits(int value)
{
    std::u16string text = Number(value);
    return text.size() < 2 ? u"0" + text : text;
}

} // namespace

std::u16string FormatPictureStatus(const PictureRecord& record, const ViewerSettings& settings, bool showSize,
                                   bool showColour)
{
    const std::u16string times = settings.English ? u"x" : u"×";
    const std::u16string size = Number(record.width) + times + Number(record.height);
    std::u16string colour;
    const int depth = record.SourceDepth;
    // Depths up to 10 are spelled out as a colour count, so 8 gives 256; deeper ones show the bit
    // count, so 24 gives "24bit". This also keeps the shift below small.
    if (depth > 10) {
        colour = Number(depth) + u"bit";
    } else {
        // Depths below 0 (unknown) read as one colour rather than as a shift by a negative count.
        const int64_t colours = depth >= 0 ? (int64_t{1} << depth) : 1;
        colour = Number(colours) + (settings.English ? u"color" : u"色");
    }
    if (showSize && showColour) {
        return size + times + colour;
    }
    if (showSize) {
        return size;
    }
    if (showColour) {
        return colour;
    }
    return {};
}

std::u16string FitTitle(const ViewerSettings& s)
{
    const bool en = s.English;
    std::u16string word;
    // Width fitting is tested first because it hides the other two switches: with all three on,
    // the title is still FitWidth.
    if (s.FitWidth) {
        word = en ? u"FitWidth" : u"横幅";
    } else if (s.FitIn && s.FitOut) {
        word = en ? u"FitInOut" : u"縮小拡大";
    } else if (s.FitIn) {
        word = en ? u"FitIn" : u"拡大";
    } else if (s.FitOut) {
        word = en ? u"FitOut" : u"縮小";
    } else {
        word = en ? u"NoFit" : u"そのまま";
    }
    return word + u"(&A)";
}

std::u16string ZoomTitle(const ViewerSettings& s)
{
    return Number(s.ZoomPercent) + u"%(&W)";
}

std::u16string RotationTitle(const ViewerSettings& s)
{
    const bool en = s.English;
    std::u16string word;
    switch (s.Rotation) {
    case 90:
        word = en ? u"R90" : u"右90°";
        break;
    case 180:
        word = en ? u"180" : u"180°";
        break;
    // Three quarter turns to the right equal one to the left, hence the L90 label.
    case 270:
        word = en ? u"L90" : u"左90°";
        break;
    default:
        word = en ? u"NoRot" : u"無回転";
        break;
    }
    return word + u"(&R)";
}

// Any value but FileGone gets the "changed" text, so callers must rule out Ready first.
std::u16string WholePictureMissingText(WholePicture whole, bool english)
{
    if (whole == WholePicture::FileGone) {
        return english ? u"File is gone." : u"フォルダにファイルが無くなりました。";
    }
    return english ? u"File was changed, so the whole picture can't be read."
                   : u"ファイルが変更されたため、画像全体を読み込めません。";
}

std::u16string FormatFileSize(uint64_t bytes)
{
    if (bytes < 1024) {
        return Number(static_cast<int64_t>(bytes)) + u"Byte";
    }
    if (bytes < 1048576) {
        // Adding 0.5 before the cast rounds to the nearest unit: 1536 bytes gives "2KB", and
        // 1048575 still gives "1024KB".
        return Number(static_cast<int64_t>(static_cast<double>(bytes) / 1024.0 + 0.5)) + u"KB";
    }
    return Number(static_cast<int64_t>(static_cast<double>(bytes) / 1048576.0 + 0.5)) + u"MB";
}

// Leaves typeName alone, so the caller supplies it. If opening or fstat fails, facts is unchanged;
// if the time conversion fails, size has already been stored.
bool ReadFileFacts(const std::u16string& path, FileFacts& facts)
{
    // Opened for reading only, so a read-only file reports like any other.
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!ok) {
        return false;
    }
    facts.size = static_cast<uint64_t>(st.st_size);
    std::tm local{};
    const time_t when = st.st_mtime;
    if (localtime_r(&when, &local) == nullptr) {
        return false;
    }
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    facts.year = local.tm_year + 1900;
    facts.month = local.tm_mon + 1;
    facts.day = local.tm_mday;
    facts.hour = local.tm_hour;
    facts.minute = local.tm_min;
    return true;
}

std::u16string BuildInfoText(const std::u16string& path, bool pictureShown, const PictureRecord& record,
                             const FileFacts& facts, const ViewerSettings& settings)
{
    std::u16string text = path + u"\n" + facts.typeName;
    if (pictureShown) {
        // Passing true twice shows size and colours whatever the menu-bar settings say. The
        // trailing space parts them from the file size that follows.
        text += u"\n" + FormatPictureStatus(record, settings, true, true) + u" ";
    } else {
        text += u"\n";
    }
    text += FormatFileSize(facts.size);
    text += u"\n";
    text += settings.English ? u"Modified:" : u"更新日時：";
    text += Number(facts.year) + u"/" + TwoDigits(facts.month) + u"/" + TwoDigits(facts.day) + u" " +
            TwoDigits(facts.hour) + u":" + TwoDigits(facts.minute);
    return text;
}

void UpdateMenuState(WindowPort& port, const ViewerSettings& s, const MenuStateInput& in)
{
    if (in.pictureShown && in.lastFileIndex != -1 && in.record != nullptr) {
        port.SetMenuItemText(cmd::Info, FormatPictureStatus(*in.record, s));
    } else {
        port.SetMenuItemText(cmd::Info, u"");
    }
    port.CheckMenuItem(cmd::GifAnime, in.animationPlaying);
    // Ticked when WindowMode is off, the reverse of the setting.
    port.CheckMenuItem(cmd::Window, !s.WindowMode);
    port.CheckMenuItem(cmd::TopMost, s.AlwaysOnTop);
    port.CheckMenuItem(cmd::FitOut, s.FitOut);
    port.CheckMenuItem(cmd::FitIn, s.FitIn);
    port.CheckMenuItem(cmd::FitWidth, s.FitWidth);
    port.CheckMenuItem(cmd::Linear, s.Linear);
    port.CheckMenuItem(cmd::Exif, s.Exif);
    port.CheckMenuItem(cmd::MaxZoom, s.MaxTimes);
    // The order must match SortMethod, which counts from 1: value 4 ticks SortSize. A value
    // outside 1 to 6 leaves all six unticked.
    const int sorts[] = {cmd::SortName, cmd::SortExt,    cmd::SortType,
                         cmd::SortSize, cmd::SortCreate, cmd::SortWrite};
    for (int i = 0; i < 6; ++i) {
        port.CheckMenuItem(sorts[i], s.SortMethod == i + 1);
    }
    port.CheckMenuItem(cmd::SortRev, s.SortDescending);
    port.CheckMenuItem(cmd::CgOnly, s.CgOnlyMode);
    port.CheckMenuItem(cmd::Bg, s.BgBmp);
    port.SetMenuTitle(1, FitTitle(s));
    port.SetMenuTitle(2, ZoomTitle(s));
    port.SetMenuTitle(3, RotationTitle(s));
}

} // namespace lumo
