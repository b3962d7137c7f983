// The main window: a Qt window that implements the shell's window port and turns Qt's events
// into the shell's messages. Defined by job across main_window.cpp, main_window_menus.cpp and
// main_window_desktop.cpp; its client area is the ViewWidget.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/app/menu.h"
#include "viewer/app/viewer_window.h"
#include "viewer/app/window_port.h"
#include "viewer/picture/decoded_news_port.h"
#include "viewer/qt/view_widget.h"

class QMenu;
class QScrollBar;
class QAction;
class QTimer;

namespace lumo {

// One composed client area and the title that goes with it.
struct PaintedFrame {
    QImage image; // may share memory with the painter until its next paint
    std::u16string title;
};

// What the window draws besides the shell's state; the application supplies it.
class FramePainter {
  public:
    virtual ~FramePainter() = default;
    // Composes the client area of `fullClient` (no scroll bar shown) and sets the shell's scroll
    // bars; a shown bar takes `barExtent` pixels from the area. Both in device pixels.
    virtual PaintedFrame Paint(ViewerWindow& shell, QSize fullClient, int barExtent) = 0;
};

class MainWindow : public QMainWindow, public WindowPort, public DecodedNewsPort {
  public:
    MainWindow();
    ~MainWindow() override;

    // The shell hears of the view's size from now on, starting with the size it has.
    void Attach(ViewerWindow* shell, FramePainter* painter);
    // Builds the menu bar and the context menu from their trees.
    void SetMenus(const std::vector<MenuItem>& bar, const std::vector<MenuItem>& context);
    // Keys go through this table only: a key with its modifiers to a command, or nothing.
    void SetKeyTranslator(std::function<std::optional<int>(const class QKeyEvent&)> translate)
    {
        translate_ = std::move(translate);
    }

    // The X window (or other native window) on screen now, made when there is none yet.
    unsigned long NativeWindow();
    ViewWidget* view() const { return view_; }
    QMenu* contextMenu() const { return context_; }
    bool destroyedByShell() const { return destroyed_; }
    QImage lastFrame() const;
    QScrollBar* scrollBar(bool vertical) const;
    // A modal message box with an OK button (recorded and skipped while quietMessages is set).
    void ShowMessageBox(std::u16string_view text, std::u16string_view caption, MessageIcon icon);

    // WindowPort
    void Invalidate() override;
    void RepaintNow() override;
    void SetMenuTitle(int position, const std::u16string& text) override;
    void SetMenuItemText(int command, const std::u16string& text) override;
    void EnableMenuItem(int command, bool enabled) override;
    void CheckMenuItem(int command, bool checked) override;
    void ShowContextMenu(Point screen) override;
    std::optional<std::u16string> AskOpenFile() override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    void SetCursor(CursorShape shape) override;
    void CaptureMouse(bool capture) override;
    double DevicePixelRatio() override;
    Rect WindowRect() override;
    bool IsMaximized() override;
    Rect PrimaryScreen() override;
    Rect WorkArea() override;
    void SetFrame(const WindowFrame& frame) override;
    void SetWindowRect(const Rect& rect) override;
    void MoveWindow(Point topLeft) override;
    void ResizeClient(int width, int height) override;
    void SetIcons(IconSet icons) override;
    void SetFileIcon(const std::u16string& path) override;
    void SetToolTip(const std::u16string& text, int delayMs, int durationMs) override;
    void ActivateToolTip(bool active) override;
    void InhibitScreenSaver(bool inhibit) override;
    void KeepAwakePulse() override;
    void FocusWindow() override;
    void DestroyWindow() override;
    uint64_t TickCount() override;

    // DecodedNewsPort: the news, told on the read-ahead thread, is posted to the window's thread.
    void PictureReady() override;

    // Message boxes are skipped (and recorded) when this is set, for tests without a user.
    bool quietMessages = false;
    std::vector<std::u16string> shownMessages;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    friend class ViewWidget;
    QMenu* BuildMenu(QMenu* menu, const std::vector<MenuItem>& items);
    void TrackMenu(QMenu* menu);
    void UpdateMinimumSize();
    void ApplyPendingOuter();

    ViewerWindow* shell_ = nullptr;
    FramePainter* painter_ = nullptr;
    ViewWidget* view_ = nullptr;
    QMenu* context_ = nullptr;
    std::map<int, std::vector<QAction*>> actions_;
    std::map<int, QTimer*> timers_;
    std::function<std::optional<int>(const QKeyEvent&)> translate_;
    WindowFrame frame_;
    // A window rectangle asked for before the window manager framed the window: Qt knows the frame's
    // size only then, so the rectangle is applied again once it does.
    std::optional<Rect> pendingOuter_;
    QElapsedTimer clock_;
    uint32_t inhibitCookie_ = 0;
    bool inhibited_ = false;
    bool destroyed_ = false;
    bool toolTipActive_ = false;
    QString toolTipText_;
};

} // namespace lumo
