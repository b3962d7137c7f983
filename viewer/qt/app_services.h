// The services the window's logic runs on in this program: the folder on disk, pictures, the
// INI file, the menus and the painting of the view.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "viewer/qt/main_window.h"
#include "viewer/qt/type_names.h"
#include "viewer/shell/viewer_window.h"
#include "viewer/shell/window_port.h"

namespace lumo {

class DiskFolder : public FolderPort {
  public:
    bool FileExists(const std::u16string& path) override;
    std::vector<std::u16string> ListFolder(const std::u16string& folder,
                                           const ViewerSettings& settings) override;
    void SortFileList(std::vector<std::u16string>& list, const ViewerSettings& settings) override;
    int FindFileIndex(const std::vector<std::u16string>& list, const std::u16string& path) override;
    bool FolderUnchanged(const std::u16string& folder, const std::vector<std::u16string>& list,
                         const ViewerSettings& settings) override;
    void SetCurrentDirectory(const std::u16string& folder) override;

  private:
    MimeTypeNames typeNames_;
};

class QtPicture : public PicturePort {
  public:
    bool LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                     PictureRecord& record) override;
    void ReleasePicture() override;
    bool HasPicture() const override { return !image_.isNull(); }
    void RebuildDisplay(const ViewerSettings& settings) override;
    const Bitmap* DisplayBitmap() const override { return display_.empty() ? nullptr : &display_; }
    int SubIndex() const override { return 0; }
    int LastSubIndex() const override { return -1; }
    std::u16string MemberName() const override { return {}; }
    void ResetSubItems() override {}
    SubItemStep StepSubItem(int, bool, ViewerSettings&, PictureRecord&) override { return {}; }
    void ApplyExif(const std::u16string& path, ViewerSettings& settings) override;
    void PrepareAnimation(const ViewerSettings&) override {}
    bool AnimationReady() const override { return false; }
    bool AnimationRunning() const override { return false; }
    void StartAnimation() override {}
    void StopAnimation() override {}

    const QImage& displayImage() const { return displayImage_; }

  private:
    QImage image_;
    QImage displayImage_;
    Bitmap display_;
};

class IniSession : public SessionPort {
  public:
    explicit IniSession(std::string iniPath) : ini_(std::move(iniPath)) {}
    void LoadPlugins() override {}
    void UnloadPlugins() override {}
    ViewerSettings LoadSettings() override;
    void SaveSettings(const ViewerSettings& settings) override;
    void LoadBackgroundTile() override {}
    void LoadMenus(const ViewerSettings& settings) override;
    void CreateTempFolder() override;
    void RemoveTempFolder() override;

    MainWindow* window = nullptr;

  private:
    std::string ini_;
};

// Draws the display copy into the client area and keeps the scroll ranges in step with it.
class SimplePainter : public ViewPainter {
  public:
    explicit SimplePainter(QtPicture& picture) : picture_(picture) {}
    void Paint(QImage& target, ViewerWindow& shell) override;

  private:
    QtPicture& picture_;
};

} // namespace lumo
