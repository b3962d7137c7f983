// The services the window's logic runs on in this program: the folder on disk, the INI file and
// session, the menus, the painting of the view and the file commands.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "viewer/app/frame_painter_port.h"
#include "viewer/app/viewer_window.h"
#include "viewer/app/window_port.h"
#include "viewer/fileops/file_operations.h"
#include "viewer/picture/picture_service.h"
#include "viewer/qt/main_window.h"
#include "viewer/qt/type_names.h"
#include "viewer/qt/view_port.h"
#include "viewer/render/paint.h"

namespace lumo {

class DiskFolder : public FolderPort {
  public:
    bool FileExists(const std::u16string& path) override;
    bool IsFolder(const std::u16string& path) override;
    PathList ListFolder(const std::u16string& folder, const ViewerSettings& settings) override;
    void SortFileList(PathList& list, const ViewerSettings& settings) override;
    int FindFileIndex(const PathList& list, const std::u16string& path) override;
    bool FolderUnchanged(const std::u16string& folder, const PathList& list,
                         const ViewerSettings& settings) override;
    void SetCurrentDirectory(const std::u16string& folder) override;
    std::u16string TypeName(const std::u16string& path) override;

  private:
    MimeTypeNames typeNames_;
};

class IniSession : public SessionPort {
  public:
    IniSession(std::string iniPath, PictureService& pictures) : ini_(std::move(iniPath)), pictures_(pictures)
    {
    }
    void LoadPlugins() override;
    void UnloadPlugins() override;
    ViewerSettings LoadSettings() override;
    void SaveSettings(const ViewerSettings& settings) override;
    void LoadBackgroundTile() override;
    void LoadMenus(const ViewerSettings& settings) override;
    void CreateTempFolder() override;
    void RemoveTempFolder() override;

    const Bitmap* backgroundTile() const { return tile_ ? &*tile_ : nullptr; }
    MainWindow* window = nullptr;

  private:
    std::string ini_;
    PictureService& pictures_;
    std::optional<Bitmap> tile_;
};

// Composes the client area with the view painter: background or tile, the picture, status
// messages and the full-screen text, plus the title. What is shown and how it is scrolled is the
// window's logic's to say (ViewerWindow::PaintView); this only draws it.
class ImagingPainter : public FramePainter, public FramePainterPort {
  public:
    ImagingPainter(const IniSession& session, ViewWindowPort& port) : session_(session), port_(port) {}
    PaintedFrame Paint(ViewerWindow& shell, QSize fullClient, int barExtent) override;
    PaintedView PaintFrame(const PaintRequest& request, std::optional<ScaledBlock> block,
                           ViewScroll scroll) override;

  private:
    const IniSession& session_;
    ViewWindowPort& port_;
    ViewPainter painter_;
};

// Save, print and copy of the picture (the window has made sure it is the whole one); deletion,
// moves and copies of the file.
class QtFileOps : public FileOpsPort {
  public:
    QtFileOps(PictureService& pictures, ViewWindowPort& port, FolderPort& folder, WindowPort& window,
              FileOperations& operations)
        : pictures_(pictures), port_(port), folder_(folder), window_(window), operations_(operations)
    {
    }
    void DeleteCurrentFile(FileList& list, bool english) override;
    void MoveCurrentFile(FileList& list, bool english, std::u16string& moveCopyFolder) override;
    void CopyCurrentFile(const FileList& list, bool english, std::u16string& moveCopyFolder) override;
    void SaveImage(const ViewerSettings& settings, const SaveContext& context,
                   const std::function<void()>& activationCheck) override;
    void Print(const ViewerSettings& settings, const std::u16string& currentPath) override;
    void CopyImage(const ViewerSettings& settings) override;

  private:
    PictureService& pictures_;
    ViewWindowPort& port_;
    FolderPort& folder_;
    WindowPort& window_;
    FileOperations& operations_;
};

// Playback's clock and its one-shot frame timer on the GUI thread's event loop.
class QtAnimationClock : public AnimationClock {
  public:
    // `step` runs when the frame timer fires: the window's timer step of the animation.
    explicit QtAnimationClock(std::function<void()> step);
    uint64_t TickCount() override { return static_cast<uint64_t>(clock_.elapsed()); }
    void Sleep(int milliseconds) override;
    void StartFrameTimer(int milliseconds) override;
    void StopFrameTimer() override { timer_.stop(); }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
};

} // namespace lumo
