#include "viewer/qt/app_services.h"

#include <QImageReader>
#include <QPainter>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "viewer/resources/menus.h"
#include "viewer/shell/file_list.h"
#include "viewer/shell/menu_texts.h"
#include "viewer/shell/settings.h"
#include "viewer/shell/single_instance.h"
#include "viewer/shell/status_texts.h"

namespace lumo {

namespace {

QString ToQt(const std::u16string& text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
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
    return lumo::ListFolder(folder, settings);
}

void DiskFolder::SortFileList(std::vector<std::u16string>& list, const ViewerSettings& settings)
{
    lumo::SortFileList(list, settings, &typeNames_);
}

int DiskFolder::FindFileIndex(const std::vector<std::u16string>& list, const std::u16string& path)
{
    return lumo::FindFileIndex(list, path);
}

bool DiskFolder::FolderUnchanged(const std::u16string&, const std::vector<std::u16string>& list,
                                 const ViewerSettings& settings)
{
    return lumo::FolderUnchanged(settings, list, &typeNames_);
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
    return lumo::LoadSettings(ini_);
}

void IniSession::SaveSettings(const ViewerSettings& s)
{
    lumo::SaveSettings(s, ini_);
}

namespace {

std::vector<MenuNode> ToNodes(const std::vector<MenuItem>& items)
{
    std::vector<MenuNode> nodes;
    for (const MenuItem& item : items) {
        MenuNode node;
        node.kind = item.kind == MenuItem::Kind::Popup       ? MenuNode::Kind::Popup
                    : item.kind == MenuItem::Kind::Separator ? MenuNode::Kind::Separator
                                                             : MenuNode::Kind::Command;
        node.command = item.command;
        node.text = item.text;
        node.grayed = item.grayed;
        node.items = ToNodes(item.items);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

void IniSession::LoadMenus(const ViewerSettings& settings)
{
    Menu bar = MainMenu();
    Menu context = ContextMenu();
    ApplyMenuTexts(ini_, bar, context, settings);
    if (window != nullptr) {
        window->SetMenus(ToNodes(bar.items), ToNodes(context.items));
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

} // namespace lumo
