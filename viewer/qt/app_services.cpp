#include "viewer/qt/app_services.h"

#include <QImageReader>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "viewer/shell/command_ids.h"
#include "viewer/shell/single_instance.h"
#include "viewer/shell/status_texts.h"

namespace lumo {

namespace {

QString ToQt(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

bool Switch(const std::u16string& text)
{
    std::u16string t = text;
    while (!t.empty() && t.front() == u' ') {
        t.erase(t.begin());
    }
    return EqualsFoldAZ(t, u"true") || EqualsFoldAZ(t, u"on") || EqualsFoldAZ(t, u"1");
}

} // namespace

// ---- folder ----------------------------------------------------------------------------------

bool DiskFolder::FileExists(const std::u16string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(NativePath(path), error);
}

std::vector<std::u16string> DiskFolder::ListFolder(const std::u16string& folder,
                                                   const ViewerSettings& settings)
{
    std::vector<std::u16string> list;
    std::error_code error;
    std::filesystem::directory_iterator it(NativePath(folder), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        const std::string name = it->path().filename().string();
        if (settings.ignoreHiddenFile && !name.empty() && name[0] == '.') {
            continue;
        }
        list.push_back(PathCombine(folder, WidePath(name)));
    }
    return list;
}

void DiskFolder::SortFileList(std::vector<std::u16string>& list, const ViewerSettings& settings)
{
    std::stable_sort(list.begin(), list.end(), [&](const std::u16string& a, const std::u16string& b) {
        const int order = CompareLogical(PathStripPath(a), PathStripPath(b));
        return settings.SortDescending ? order > 0 : order < 0;
    });
}

int DiskFolder::FindFileIndex(const std::vector<std::u16string>& list, const std::u16string& path)
{
    const auto it = std::find(list.begin(), list.end(), path);
    return it == list.end() ? 0 : static_cast<int>(it - list.begin());
}

bool DiskFolder::FolderUnchanged(const std::u16string& folder, const std::vector<std::u16string>& list,
                                 const ViewerSettings& settings)
{
    std::vector<std::u16string> now = ListFolder(folder, settings);
    SortFileList(now, settings);
    return now == list;
}

void DiskFolder::SetCurrentDirectory(const std::u16string& folder)
{
    // A folder that went away leaves the process where it was.
    [[maybe_unused]] const int ignored = ::chdir(NativePath(folder).c_str());
}

// ---- pictures --------------------------------------------------------------------------------

bool QtPicture::LoadPicture(const std::u16string& path, ViewerSettings& settings, int, PictureRecord& record)
{
    image_ = QImage();
    if (!std::filesystem::exists(NativePath(path))) {
        record.width = kPictureMissing;
        return false;
    }
    record.width = 0;
    record.height = 0;
    if (settings.Exif) {
        ApplyExif(path, settings);
    }
    QImageReader reader(ToQt(path));
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        record.width = kPictureUnsupported;
        return false;
    }
    record.SourceDepth = image.hasAlphaChannel() ? 32 : (image.depth() == 32 ? 24 : image.depth());
    image_ = image.convertToFormat(QImage::Format_ARGB32);
    record.width = image_.width();
    record.height = image_.height();
    record.rowBytes = static_cast<int32_t>(image_.bytesPerLine());
    return true;
}

void QtPicture::ReleasePicture()
{
    image_ = QImage();
    displayImage_ = QImage();
    display_ = Bitmap();
}

void QtPicture::RebuildDisplay(const ViewerSettings& settings)
{
    if (image_.isNull()) {
        displayImage_ = QImage();
        display_ = Bitmap();
        return;
    }
    QImage source = settings.Exif && settings.Mirror ? image_.mirrored(true, false) : image_;
    QTransform turn;
    turn.rotate(settings.Rotation);
    displayImage_ = source.transformed(turn).convertToFormat(QImage::Format_ARGB32);
    std::optional<Bitmap> bitmap = Bitmap::Create(displayImage_.width(), displayImage_.height());
    if (!bitmap) {
        display_ = Bitmap();
        return;
    }
    for (int y = 0; y < displayImage_.height(); ++y) {
        std::copy_n(displayImage_.constScanLine(y), bitmap->stride(), bitmap->row(y));
    }
    display_ = std::move(*bitmap);
}

void QtPicture::ApplyExif(const std::u16string& path, ViewerSettings& settings)
{
    QImageReader reader(ToQt(path));
    const QImageIOHandler::Transformations t = reader.transformation();
    settings.Mirror = t.testFlag(QImageIOHandler::TransformationMirror);
    settings.Rotation = t.testFlag(QImageIOHandler::TransformationRotate90) ? 90 : 0;
    if (t.testFlag(QImageIOHandler::TransformationFlip)) {
        settings.Rotation = (settings.Rotation + 180) % 360;
        settings.Mirror = !settings.Mirror;
    }
}

// ---- settings and session --------------------------------------------------------------------

ViewerSettings IniSession::LoadSettings()
{
    ViewerSettings s;
    auto text = [&](const char16_t* section, const char16_t* key, const char16_t* fallback) {
        return GetProfileString(section, key, fallback, ini_);
    };
    auto number = [&](const char16_t* section, const char16_t* key, int fallback) {
        return GetProfileInt(section, key, fallback, ini_);
    };
    s.English = Switch(text(u"SystemSetting", u"English", u"OFF"));
    s.Debug = Switch(text(u"SystemSetting", u"Debug", u"OFF"));
    s.SlideShowInterval = number(u"SystemSetting", u"SlideShowInterval", 5);
    s.MouseNextPrev = Switch(text(u"SystemSetting", u"MouseNextPrev", u"OFF"));
    s.WindowMode = Switch(text(u"ViewSetting", u"WindowMode", u"ON"));
    s.FitOut = Switch(text(u"ViewSetting", u"FitOut", u"ON"));
    s.WindowLeft = number(u"ViewSetting", u"WindowLeft", 0);
    s.WindowTop = number(u"ViewSetting", u"WindowTop", 0);
    s.WindowWidth = number(u"ViewSetting", u"WindowWidth", 320);
    s.WindowHeight = number(u"ViewSetting", u"WindowHeight", 240);
    return s;
}

void IniSession::SaveSettings(const ViewerSettings& s)
{
    auto on = [](bool value) { return value ? u" ON" : u" OFF"; };
    auto number = [](int value) { return u" " + Ascii(std::to_string(value)); };
    WriteProfileString(u"ViewSetting", u"WindowMode", on(s.WindowMode), ini_);
    WriteProfileString(u"ViewSetting", u"FitOut", on(s.FitOut), ini_);
    WriteProfileString(u"ViewSetting", u"WindowLeft", number(s.WindowLeft), ini_);
    WriteProfileString(u"ViewSetting", u"WindowTop", number(s.WindowTop), ini_);
    WriteProfileString(u"ViewSetting", u"WindowWidth", number(s.WindowWidth), ini_);
    WriteProfileString(u"ViewSetting", u"WindowHeight", number(s.WindowHeight), ini_);
}

void IniSession::LoadMenus(const ViewerSettings& settings)
{
    if (window != nullptr) {
        window->SetMenus(MenuBarTree(settings.English), ContextMenuTree(settings.English));
    }
}

void IniSession::CreateTempFolder()
{
    lumo::CreateTempFolder();
}

void IniSession::RemoveTempFolder()
{
    lumo::RemoveTempFolder();
}

// ---- painting --------------------------------------------------------------------------------

void SimplePainter::Paint(QImage& target, ViewerWindow& shell)
{
    const ViewerSettings& s = shell.settings;
    const QImage& image = picture_.displayImage();
    const int cw = target.width(), ch = target.height();
    if (image.isNull() || shell.lastFileIndex < 0) {
        shell.vscroll = {};
        shell.hscroll = {};
        return;
    }
    double w = image.width() * s.ZoomPercent / 100.0;
    double h = image.height() * s.ZoomPercent / 100.0;
    if (s.FitWidth) {
        h = h * cw / std::max(1.0, w);
        w = cw;
    } else if ((s.FitOut && (w > cw || h > ch)) || (s.FitIn && w < cw && h < ch)) {
        const double scale = std::min(cw / std::max(1.0, w), ch / std::max(1.0, h));
        w *= scale;
        h *= scale;
    }
    const int dw = std::max(1, static_cast<int>(w + 0.5));
    const int dh = std::max(1, static_cast<int>(h + 0.5));
    auto place = [&](ScrollBar& bar, int size, int page) {
        const bool visible = size > page;
        if (!visible) {
            bar = {};
            return;
        }
        const bool fresh = shell.resetScroll || !bar.visible;
        bar.visible = true;
        bar.maximum = size - 1;
        bar.page = page;
        if (fresh) {
            bar.position = s.BaseCentral ? (size - page) / 2 : 0;
        }
        bar.position = std::clamp(bar.position, 0, bar.maximum - bar.page + 1);
    };
    place(shell.hscroll, dw, cw);
    place(shell.vscroll, dh, ch);
    const int x = shell.hscroll.visible ? -shell.hscroll.position : (cw - dw) / 2;
    const int y = shell.vscroll.visible ? -shell.vscroll.position : (ch - dh) / 2;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, s.Linear || dw < image.width());
    painter.drawImage(QRect(x, y, dw, dh), image);
}

// ---- menus -----------------------------------------------------------------------------------

namespace {

MenuNode Item(int command, const char16_t* text)
{
    return {MenuNode::Kind::Command, command, text, false, {}};
}
MenuNode Separator()
{
    return {MenuNode::Kind::Separator, 0, {}, false, {}};
}
MenuNode Popup(const char16_t* text, std::vector<MenuNode> items)
{
    return {MenuNode::Kind::Popup, 0, text, false, std::move(items)};
}

std::vector<MenuNode> SortItems()
{
    return {Item(cmd::SortName, u"Name"),
            Item(cmd::SortExt, u"Extension"),
            Item(cmd::SortType, u"Type"),
            Item(cmd::SortSize, u"Size"),
            Item(cmd::SortCreate, u"Created"),
            Item(cmd::SortWrite, u"Modified"),
            Separator(),
            Item(cmd::SortRev, u"Reverse")};
}

} // namespace

std::vector<MenuNode> MenuBarTree(bool)
{
    return {
        Popup(u"File(&F)", {Item(cmd::Open, u"Open(&O)"),
                            Separator(),
                            Item(cmd::Next, u"Next"),
                            Item(cmd::Prev, u"Previous"),
                            Item(cmd::ArcNext, u"Next in archive"),
                            Item(cmd::ArcPrev, u"Previous in archive"),
                            Item(cmd::GifAnime, u"Animation"),
                            Item(cmd::SlideShow, u"Slide show"),
                            Separator(),
                            Item(cmd::Window, u"Full screen"),
                            Item(cmd::TopMost, u"Always on top"),
                            Popup(u"Sort", SortItems()),
                            Separator(),
                            Item(cmd::Copy, u"Copy file"),
                            Item(cmd::Move, u"Move file"),
                            Item(cmd::Delete, u"Delete file"),
                            Separator(),
                            Item(cmd::CopyImage, u"Copy image"),
                            Item(cmd::SaveImage, u"Save image"),
                            Item(cmd::Print, u"Print"),
                            Separator(),
                            Item(cmd::CgOnly, u"Picture only"),
                            Item(cmd::Bg, u"Background"),
                            Separator(),
                            Item(cmd::Exit, u"Exit(&X)")}),
        Popup(u"FitOut(&A)", {Item(cmd::FitOut, u"Fit out"), Item(cmd::FitIn, u"Fit in"),
                              Item(cmd::FitWidth, u"Fit width"), Separator(), Item(cmd::Linear, u"Linear")}),
        Popup(u"100%(&W)", {Item(cmd::ZoomDown, u"Zoom out"), Item(cmd::ZoomReset, u"100%"),
                            Item(cmd::ZoomUp, u"Zoom in"), Separator(), Item(cmd::MaxZoom, u"Max zoom")}),
        Popup(u"NoRot(&R)", {Item(cmd::RotateR, u"Rotate right"), Item(cmd::RotateL, u"Rotate left"),
                             Separator(), Item(cmd::Exif, u"Exif")}),
        {MenuNode::Kind::Command, cmd::Info, u"", true, {}},
    };
}

std::vector<MenuNode> ContextMenuTree(bool)
{
    return {
        Item(cmd::Prev, u"Previous"),
        Item(cmd::ArcNext, u"Next in archive"),
        Item(cmd::ArcPrev, u"Previous in archive"),
        Item(cmd::GifAnime, u"Animation"),
        Item(cmd::SlideShow, u"Slide show"),
        Separator(),
        Item(cmd::ZoomDown, u"Zoom out"),
        Item(cmd::ZoomReset, u"100%"),
        Item(cmd::ZoomUp, u"Zoom in"),
        Separator(),
        Item(cmd::RotateR, u"Rotate right"),
        Item(cmd::RotateL, u"Rotate left"),
        Item(cmd::Exif, u"Exif"),
        Separator(),
        Popup(u"File", {Item(cmd::Open, u"Open"), Separator(), Item(cmd::Copy, u"Copy file"),
                        Item(cmd::Move, u"Move file"), Item(cmd::Delete, u"Delete file"), Separator(),
                        Item(cmd::CopyImage, u"Copy image"), Item(cmd::SaveImage, u"Save image"),
                        Item(cmd::Print, u"Print")}),
        Popup(u"View",
              {Item(cmd::Window, u"Full screen"), Item(cmd::TopMost, u"Always on top"), Separator(),
               Item(cmd::FitOut, u"Fit out"), Item(cmd::FitIn, u"Fit in"), Item(cmd::FitWidth, u"Fit width"),
               Separator(), Item(cmd::Linear, u"Linear"), Separator(), Item(cmd::MaxZoom, u"Max zoom")}),
        Popup(u"Sort", SortItems()),
        Separator(),
        Item(cmd::CgOnly, u"Picture only"),
        Item(cmd::Bg, u"Background"),
        Separator(),
        Item(cmd::Exit, u"Exit"),
    };
}

} // namespace lumo
