/*
 * Connects the viewer's window logic to the disk, Qt and the picture layer. Most methods forward
 * to shared functions or services, adding what those need from here, such as the ini file, the
 * type names or the port. Painting goes in a circle: the painter hands itself to the shell, which
 * has it draw the frame, and the finished frame is then wrapped for Qt. The background tile that
 * the session loads is picked up at each of these paints.
 */
#include "viewer/qt/app_services.h"

#include <QMimeDatabase>
#include <QPainter>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/platform.h"
#include "viewer/app/folder_listing.h"
#include "viewer/app/menu_texts.h"
#include "viewer/core/settings.h"
#include "viewer/imaging/shown_decode.h"
#include "viewer/qt/qt_text.h"
#include "viewer/qt/settings_location.h"
#include "viewer/render/picture_output.h"
#include "viewer/resources/menus.h"

namespace lumo {

// ---- folder ----------------------------------------------------------------------------------

bool DiskFolder::FileExists(const std::u16string& path)
{
    // With an error code given, the check does not throw: a missing or unreachable path is simply
    // false. Symbolic links are followed, so a link to a regular file counts as one.
    std::error_code error;
    return std::filesystem::is_regular_file(NativePath(path), error);
}

bool DiskFolder::IsFolder(const std::u16string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(NativePath(path), error);
}

PathList DiskFolder::ListFolder(const std::u16string& folder, const ViewerSettings& settings)
{
    return lumo::ListFolder(folder, settings);
}

void DiskFolder::SortFileList(PathList& list, const ViewerSettings& settings)
{
    // The sort and FolderUnchanged are given the same type names, so both judge the order by the
    // same texts.
    lumo::SortFileList(list, settings, &typeNames_);
}

int DiskFolder::FindFileIndex(const PathList& list, const std::u16string& path)
{
    return lumo::FindFileIndex(list, path);
}

// The folder argument is ignored; the list and the settings are all the comparison gets.
bool DiskFolder::FolderUnchanged(const std::u16string&, const PathList& list, const ViewerSettings& settings)
{
    return lumo::FolderUnchanged(settings, list, &typeNames_);
}

// The working directory belongs to the whole process, so this changes how relative paths resolve
// on every thread.
void DiskFolder::SetCurrentDirectory(const std::u16string& folder)
{
    // A folder that went away leaves the process where it was.
    [[maybe_unused]] const int ignored = ::chdir(NativePath(folder).c_str());
}

std::u16string DiskFolder::TypeName(const std::u16string& path)
{
    // Whole names count here ("CMakeLists.txt"), unlike the sort by type, which goes by extension.
    QMimeDatabase db;
    // Matching by extension looks at the name alone and does not read the file's contents.
    return FromQt(db.mimeTypeForFile(ToQt(path), QMimeDatabase::MatchExtension).comment());
}

// ---- settings and session --------------------------------------------------------------------

void IniSession::LoadPlugins()
{
    pictures_.LoadPlugins(ProgramPluginFolder(ProgramPath()), ini_,
                          UserPluginFolder(UserEnvironment::FromProcess()));
}

void IniSession::UnloadPlugins()
{
    pictures_.UnloadPlugins();
}

void IniSession::LoadBackgroundTile()
{
    // None when it is missing or not a picture.
    const std::string path = BackgroundTilePath(ProgramPath(), UserEnvironment::FromProcess());
    // Cleared first, so that an empty path leaves no tile from an earlier load.
    tile_.reset();
    if (!path.empty()) {
        // Laid upright when it has a turn of its own, as every picture is.
        tile_ = pictures_.DecodeWhole(path);
    }
}

ViewerSettings IniSession::LoadSettings()
{
    return lumo::LoadSettings(ini_);
}

void IniSession::SaveSettings(const ViewerSettings& s)
{
    lumo::SaveSettings(s, ini_);
}

void IniSession::LoadMenus(const ViewerSettings& settings)
{
    // Both menus are built afresh on each call, so the texts are applied to the built-in menus and
    // not on top of an earlier change. Without a window the result is dropped, and the menus must
    // be loaded again once there is one.
    Menu bar = MainMenu();
    Menu context = ContextMenu();
    ApplyMenuTexts(ini_, bar, context, settings);
    if (window != nullptr) {
        window->SetMenus(bar.items, context.items);
    }
}

void IniSession::CreateTempFolder()
{
    pictures_.CreateTempFolder();
}

void IniSession::RemoveTempFolder()
{
    pictures_.RemoveTempFolder();
}

// ---- painting --------------------------------------------------------------------------------

PaintedFrame ImagingPainter::Paint(ViewerWindow& shell, QSize fullClient, int barExtent)
{
    // This has to come before the frame is looked at, since drawing happens inside the call,
    // through PaintFrame.
    const PaintResult result = shell.PaintView({fullClient.width(), fullClient.height()}, barExtent, *this);
    const Bitmap& frame = painter_.frame();
    PaintedFrame painted;
    painted.title = result.title;
    if (!frame.empty()) {
        // QImage does not copy these pixels: the image is good only while the painter's frame
        // stays alive and unchanged, so it must be used or copied before the next paint. The
        // stride is passed because rows may be longer than width times four bytes.
        painted.image = QImage(frame.data(), frame.width(), frame.height(),
                               static_cast<qsizetype>(frame.stride()), QImage::Format_RGB32);
    }
    return painted;
}

PaintedView ImagingPainter::PaintFrame(const PaintRequest& request, std::optional<ScaledBlock> block,
                                       ViewScroll scroll)
{
    // The request is const, so the tile goes into a copy of it.
    PaintRequest withTile = request;
    withTile.backgroundTile = session_.backgroundTile();
    // A block scaled beforehand is adopted before painting so that this very frame can use it. It
    // is tied to the serial of the display picture it belongs to; with no display picture there is
    // nothing to tie it to, and it is dropped.
    if (block && request.display != nullptr) {
        painter_.Adopt(std::move(*block), request.display->serial());
    }
    PaintedView painted;
    painted.result = painter_.Paint(withTile, scroll, port_);
    // Read after Paint, so the caller gets the scroll position as the painting left it.
    painted.scroll = scroll;
    return painted;
}

// ---- file commands ---------------------------------------------------------------------------

void QtFileOps::DeleteCurrentFile(FileList& list, bool english)
{
    operations_.DeleteCurrentFile(list, english);
}

void QtFileOps::MoveCurrentFile(FileList& list, bool english, std::u16string& moveCopyFolder)
{
    operations_.MoveCurrentFile(list, english, moveCopyFolder);
}

void QtFileOps::CopyCurrentFile(const FileList& list, bool english, std::u16string& moveCopyFolder)
{
    // The list is const here, unlike for a move or a delete, because a copy leaves the files in it
    // where they are.
    operations_.CopyCurrentFile(list, english, moveCopyFolder);
}

void QtFileOps::SaveImage(const ViewerSettings& settings, const SaveContext& context,
                          const std::function<void()>& activationCheck)
{
    // The hooks capture this object and the settings by reference, so they are good only until
    // this call returns and must not be kept.
    SaveImageHooks hooks;
    hooks.sortFileList = [&](PathList& files) { folder_.SortFileList(files, settings); };
    hooks.findFileIndex = [&](const PathList& files, std::u16string_view path) {
        // The view is copied into a string because FindFileIndex takes one.
        return folder_.FindFileIndex(files, std::u16string(path));
    };
    hooks.activationCheck = activationCheck;
    hooks.showCrossedIcons = [&] { window_.SetIcons(IconSet::Crossed); };
    lumo::SaveImage(port_, pictures_.picture(), pictures_.hasAlpha(), settings, context, hooks);
}

void QtFileOps::Print(const ViewerSettings& settings, const std::u16string& currentPath)
{
    lumo::Print(port_, pictures_.picture(), pictures_.hasAlpha(), currentPath, settings);
}

void QtFileOps::CopyImage(const ViewerSettings& settings)
{
    lumo::CopyImage(port_, pictures_.picture(), pictures_.hasAlpha(), settings);
}

// ---- animation clock -------------------------------------------------------------------------

QtAnimationClock::QtAnimationClock(std::function<void()> step)
{
    clock_.start();
    // Single shot, so each step must ask for the next frame itself, and each frame can have its
    // own delay. The precise type matters because Qt's default coarse timer may be off by 5 %,
    // which is 5 ms on a 100 ms frame.
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [step = std::move(step)] { step(); });
}

void QtAnimationClock::Sleep(int milliseconds)
{
    // Blocks the calling thread, its event loop included. The clamp comes before the cast because
    // a negative value made unsigned would be an enormous wait; -5 becomes 0.
    QThread::msleep(static_cast<unsigned long>(std::max(0, milliseconds)));
}

// Starting again while a frame is pending replaces that wait, so at most one step is outstanding.
// Negative delays count as zero.
void QtAnimationClock::StartFrameTimer(int milliseconds)
{
    // A zero interval still goes through the event loop, so input is never starved.
    timer_.start(std::max(0, milliseconds));
}

} // namespace lumo
