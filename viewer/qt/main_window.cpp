// The main window itself: construction, the frame and geometry the shell asks for, and Qt's
// window events turned into the shell's messages.
#include "viewer/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "viewer/qt/icons.h"
#include "viewer/qt/qt_text.h"

namespace lumo {

MainWindow::MainWindow()
{
    clock_.start();
    setWindowTitle(QStringLiteral("Lumo64"));
    view_ = new ViewWidget(this);
    setCentralWidget(view_);
    setAcceptDrops(true);
    setWindowIcon(LumoIcon(IconSet::Normal));
    setMinimumSize(320, 240);
}

MainWindow::~MainWindow()
{
    InhibitScreenSaver(false);
}

QImage MainWindow::lastFrame() const
{
    return view_->frame.copy();
}

QScrollBar* MainWindow::scrollBar(bool vertical) const
{
    return vertical ? view_->vertical : view_->horizontal;
}

void MainWindow::Invalidate()
{
    view_->update();
}

void MainWindow::RepaintNow()
{
    view_->repaint();
}

double MainWindow::DevicePixelRatio()
{
    return view_->devicePixelRatio();
}

Rect MainWindow::WindowRect()
{
    const QRect r = frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

bool MainWindow::IsMaximized()
{
    return isMaximized();
}

void MainWindow::UpdateMinimumSize()
{
    if (shell_ != nullptr && shell_->settings.CgOnlyMode) {
        setMinimumSize(1, 1);
    } else {
        setMinimumSize(320, 240);
    }
}

void MainWindow::SetFrame(const WindowFrame& frame)
{
    const bool visible = isVisible();
    const bool active = visible && isActiveWindow();
    // Full screen is a state the window manager knows of: it keeps panels below the window and
    // hands the focus back to it like to any other. A picture-only window is sized to its
    // picture, so it stays an ordinary borderless one.
    const bool fullScreen = frame.popup && !(shell_ != nullptr && shell_->settings.CgOnlyMode);
    Qt::WindowFlags flags = Qt::Window;
    // A full-screen window has no frame anyway; asking for none as well would only make leaving
    // full screen a change of decoration too.
    if (!fullScreen && (frame.popup || !frame.caption)) {
        flags |= Qt::FramelessWindowHint;
    }
    if (frame.topMost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    bool changed = false;
    if (flags != windowFlags()) {
        QWindow* native = windowHandle();
        if (visible && native != nullptr) {
            // The widget's own flag change replaces the native window, so the window manager sees
            // one window go and another come: the keyboard focus moves elsewhere in between and the
            // new window has to win it back. The window on screen takes the new flags in place.
            overrideWindowFlags(flags);
            native->setFlags(flags);
        } else {
            setWindowFlags(flags);
        }
        changed = true;
    }
    if (fullScreen != isFullScreen()) {
        if (fullScreen) {
            // Without a window manager the state alone moves nothing, and once it is set any
            // placement of the window would end it: the window covers the screen first.
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                setGeometry(screen->geometry());
            }
            setWindowState(windowState() | Qt::WindowFullScreen);
        } else {
            setWindowState(windowState() & ~Qt::WindowFullScreen);
        }
        changed = true;
    }
    menuBar()->setVisible(frame.menuBar);
    frame_ = frame;
    UpdateMinimumSize();
    if (visible && !isVisible()) {
        show();
    }
    if (active && changed) {
        activateWindow();
    }
}

void MainWindow::SetWindowRect(const Rect& rect)
{
    if (isFullScreen()) {
        return; // it covers its screen already; moving it would end the full-screen state
    }
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int dw = outer.width() - inner.width();
    const int dh = outer.height() - inner.height();
    if (isMaximized()) {
        showNormal();
    }
    move(rect.x, rect.y);
    resize(std::max(1, rect.width - dw), std::max(1, rect.height - dh));
    // Without a frame yet the whole rectangle went to the client area, and every start and close
    // would grow the window by its frame.
    const bool frameExpected = frame_.caption && !frame_.popup;
    pendingOuter_.reset();
    if (frameExpected && dw == 0 && dh == 0) {
        pendingOuter_ = rect;
        // A frame that comes back around a window of the same size (leaving full screen) moves and
        // resizes nothing, so the frame is also looked for a few times after the request.
        for (const int ms : {100, 300, 1000}) {
            QTimer::singleShot(ms, this, [this] { ApplyPendingOuter(); });
        }
    }
}

void MainWindow::ApplyPendingOuter()
{
    if (pendingOuter_ && !isFullScreen() && frameGeometry().size() != geometry().size()) {
        const Rect rect = *pendingOuter_;
        pendingOuter_.reset();
        SetWindowRect(rect);
    }
}

void MainWindow::MoveWindow(Point topLeft)
{
    move(topLeft.x, topLeft.y);
}

void MainWindow::ResizeClient(int width, int height)
{
    const int extra = menuBar()->isVisible() ? menuBar()->sizeHint().height() : 0;
    UpdateMinimumSize();
    resize(std::max(1, width), std::max(1, height + extra));
}

void MainWindow::DestroyWindow()
{
    destroyed_ = true;
    for (auto& [id, timer] : timers_) {
        timer->stop();
    }
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
    hide();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (shell_ != nullptr && !shell_->closed()) {
        // The window manager keeps Alt+F4 to itself; Alt still held when the close arrives is how
        // that key shows here.
        const bool altF4 = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
        shell_->OnClose(altF4);
    }
    event->accept();
    QTimer::singleShot(0, qApp, [] { QApplication::quit(); });
}

void MainWindow::Attach(ViewerWindow* shell, FramePainter* painter)
{
    shell_ = shell;
    painter_ = painter;
    if (shell_ != nullptr) {
        const QSize size = view_->DeviceSize();
        shell_->OnViewResized({size.width(), size.height()});
    }
}

void MainWindow::PictureReady()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (shell_ != nullptr) {
                shell_->OnPictureDecoded();
            }
        },
        Qt::QueuedConnection);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ApplyPendingOuter();
    if (shell_ != nullptr) {
        const QSize client = view_->DeviceSize();
        shell_->OnSize(client.width(), client.height(), isMinimized());
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    ApplyPendingOuter();
    if (shell_ != nullptr) {
        shell_->OnMove();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && shell_ != nullptr) {
        const bool byClick = QGuiApplication::mouseButtons() != Qt::NoButton;
        shell_->OnActivate(isActiveWindow(), byClick);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (translate_ && shell_ != nullptr) {
        if (const std::optional<int> command = translate_(*event)) {
            shell_->OnCommand(*command);
            event->accept();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::u16string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(FromQt(url.toLocalFile()));
        }
    }
    event->acceptProposedAction();
    if (shell_ != nullptr && !paths.empty()) {
        shell_->OnDrop(paths);
    }
}

} // namespace lumo
