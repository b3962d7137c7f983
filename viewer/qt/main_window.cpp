#include "viewer/qt/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "viewer/qt/icons.h"
#include "viewer/qt/qt_text.h"

namespace lumo {

namespace {

MouseState StateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    MouseState s;
    s.left = buttons.testFlag(Qt::LeftButton);
    s.right = buttons.testFlag(Qt::RightButton);
    s.middle = buttons.testFlag(Qt::MiddleButton);
    s.shift = modifiers.testFlag(Qt::ShiftModifier);
    s.ctrl = modifiers.testFlag(Qt::ControlModifier);
    return s;
}

const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

} // namespace

// ---- the view --------------------------------------------------------------------------------

ViewWidget::ViewWidget(MainWindow* owner) : QWidget(owner), owner_(owner)
{
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The bars lie over the view's edges; the picture is composed for the area they leave.
    vertical = new QScrollBar(Qt::Vertical, this);
    horizontal = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {vertical, horizontal}) {
        bar->hide();
        bar->setFocusPolicy(Qt::NoFocus);
        const bool isVertical = bar == vertical;
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, isVertical](int action) { OnScrollAction(isVertical, action); });
    }
}

void ViewWidget::OnScrollAction(bool isVertical, int action)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell == nullptr) {
        return;
    }
    QScrollBar* bar = isVertical ? vertical : horizontal;
    ScrollCode code = ScrollCode::Other;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        code = ScrollCode::LineUp;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        code = ScrollCode::LineDown;
        break;
    case QAbstractSlider::SliderPageStepSub:
        code = ScrollCode::PageUp;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        code = ScrollCode::PageDown;
        break;
    case QAbstractSlider::SliderMove:
        code = ScrollCode::ThumbTrack;
        break;
    default:
        code = ScrollCode::ThumbPosition;
        break;
    }
    shell->OnScroll(isVertical, code, bar->sliderPosition());
    // The shell's position is the truth; the bar follows it at the next paint.
    bar->setSliderPosition(bar->value());
}

void ViewWidget::ApplyScrollBars()
{
    const ViewerWindow* shell = owner_->shell_;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const ScrollBar& v = shell->vscroll;
    const ScrollBar& h = shell->hscroll;
    const int w = width() - (v.visible ? extent : 0);
    const int ht = height() - (h.visible ? extent : 0);
    auto apply = [](QScrollBar* bar, const ScrollBar& state, const QRect& place) {
        if (!state.visible) {
            bar->hide();
            return;
        }
        const QSignalBlocker block(bar);
        bar->setGeometry(place);
        bar->setRange(0, std::max(0, state.maximum - state.page + 1));
        bar->setPageStep(std::max(1, state.page));
        bar->setSingleStep(std::max(1, state.page / 20));
        bar->setValue(state.position);
        bar->show();
    };
    apply(vertical, v, QRect(w, 0, extent, ht));
    apply(horizontal, h, QRect(0, ht, w, extent));
}

MouseEvent ViewWidget::Convert(const QMouseEvent* event) const
{
    MouseEvent e;
    const QPoint client = event->position().toPoint();
    const QPoint screen = event->globalPosition().toPoint();
    e.client = {client.x(), client.y()};
    e.screen = {screen.x(), screen.y()};
    e.state = StateOf(event->buttons(), event->modifiers());
    return e;
}

void ViewWidget::paintEvent(QPaintEvent*)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell == nullptr) {
        return;
    }
    shell->OnPaint([&] {
        // Everything is composed off screen and copied in one go, so nothing flickers.
        PaintedFrame painted;
        if (owner_->painter_ != nullptr) {
            painted =
                owner_->painter_->Paint(*shell, size(), style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        }
        ApplyScrollBars();
        QPainter painter(this);
        if (painted.image.isNull()) {
            painter.fillRect(rect(), Qt::black);
        } else {
            painter.drawImage(0, 0, painted.image);
        }
        frame = painted.image;
        owner_->setWindowTitle(ToQt(painted.title.empty() ? shell->Title() : painted.title));
    });
}

void ViewWidget::mousePressEvent(QMouseEvent* event)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell == nullptr) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        shell->OnLeftDown(Convert(event));
    } else if (event->button() == Qt::MiddleButton) {
        shell->OnMiddleDown(Convert(event));
    }
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell == nullptr) {
        return;
    }
    if (event->button() == Qt::LeftButton) {
        shell->OnLeftUp(Convert(event));
    } else if (event->button() == Qt::RightButton) {
        shell->OnRightUp(Convert(event));
    } else if (event->button() == Qt::MiddleButton) {
        shell->OnMiddleUp(Convert(event));
    }
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell != nullptr && event->button() == Qt::LeftButton) {
        shell->OnLeftDoubleClick(Convert(event));
    }
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (owner_->shell_ != nullptr) {
        owner_->shell_->OnMouseMove(Convert(event));
    }
}

void ViewWidget::wheelEvent(QWheelEvent* event)
{
    if (owner_->shell_ == nullptr) {
        return;
    }
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    MouseEvent e;
    const QPoint client = event->position().toPoint();
    const QPoint screen = event->globalPosition().toPoint();
    e.client = {client.x(), client.y()};
    e.screen = {screen.x(), screen.y()};
    e.state = StateOf(event->buttons(), event->modifiers());
    owner_->shell_->OnWheel(delta, e);
}

bool ViewWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        if (!owner_->toolTipActive_ || owner_->toolTipText_.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
    }
    return QWidget::event(event);
}

// ---- the window ------------------------------------------------------------------------------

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

QMenu* MainWindow::BuildMenu(QMenu* menu, const std::vector<MenuNode>& items)
{
    for (const MenuNode& node : items) {
        switch (node.kind) {
        case MenuNode::Kind::Separator:
            menu->addSeparator();
            break;
        case MenuNode::Kind::Popup: {
            QMenu* sub = menu->addMenu(ToQt(node.text));
            TrackMenu(sub);
            BuildMenu(sub, node.items);
            break;
        }
        case MenuNode::Kind::Command: {
            QAction* action = menu->addAction(ToQt(node.text));
            const int command = node.command;
            action->setEnabled(!node.grayed);
            connect(action, &QAction::triggered, this, [this, command] {
                if (shell_ != nullptr) {
                    shell_->OnCommand(command);
                }
            });
            actions_[command].push_back(action);
            break;
        }
        }
    }
    return menu;
}

void MainWindow::TrackMenu(QMenu* menu)
{
    // The slide show pauses while any menu is open.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        if (shell_ != nullptr) {
            shell_->OnMenuOpened();
        }
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
        if (shell_ != nullptr) {
            shell_->OnMenuClosed();
        }
    });
}

void MainWindow::SetMenus(const std::vector<MenuNode>& bar, const std::vector<MenuNode>& context)
{
    menuBar()->clear();
    actions_.clear();
    for (const MenuNode& node : bar) {
        if (node.kind == MenuNode::Kind::Popup) {
            QMenu* popup = menuBar()->addMenu(ToQt(node.text));
            TrackMenu(popup);
            BuildMenu(popup, node.items);
        } else if (node.kind == MenuNode::Kind::Command) {
            QAction* action = menuBar()->addAction(ToQt(node.text));
            action->setEnabled(!node.grayed);
            const int command = node.command;
            connect(action, &QAction::triggered, this, [this, command] {
                if (shell_ != nullptr) {
                    shell_->OnCommand(command);
                }
            });
            actions_[command].push_back(action);
        }
    }
    delete context_;
    context_ = new QMenu(this);
    TrackMenu(context_);
    BuildMenu(context_, context);
}

void MainWindow::Invalidate()
{
    view_->update();
}

void MainWindow::RepaintNow()
{
    view_->repaint();
}

void MainWindow::SetMenuTitle(int position, const std::u16string& text)
{
    const QList<QAction*> titles = menuBar()->actions();
    if (position >= 0 && position < titles.size()) {
        titles[position]->setText(ToQt(text));
    }
}

void MainWindow::SetMenuItemText(int command, const std::u16string& text)
{
    for (QAction* action : actions_[command]) {
        action->setText(ToQt(text));
    }
}

void MainWindow::EnableMenuItem(int command, bool enabled)
{
    for (QAction* action : actions_[command]) {
        action->setEnabled(enabled);
    }
}

void MainWindow::CheckMenuItem(int command, bool checked)
{
    for (QAction* action : actions_[command]) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void MainWindow::ShowContextMenu(Point screen)
{
    if (context_ != nullptr) {
        context_->popup(QPoint(screen.x, screen.y));
    }
}

void MainWindow::ShowMessage(const std::u16string& text, MessageIcon icon)
{
    ShowMessageBox(text, u"Lumo64", icon);
}

void MainWindow::ShowMessageBox(std::u16string_view text, std::u16string_view caption, MessageIcon icon)
{
    shownMessages.emplace_back(text);
    if (quietMessages) {
        return;
    }
    QMessageBox box(this);
    box.setWindowTitle(ToQt(caption));
    box.setText(ToQt(text));
    box.setIcon(icon == MessageIcon::Error         ? QMessageBox::Critical
                : icon == MessageIcon::Warning     ? QMessageBox::Warning
                : icon == MessageIcon::Information ? QMessageBox::Information
                                                   : QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<std::u16string> MainWindow::AskOpenFile()
{
    const QString path = QFileDialog::getOpenFileName(this);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return FromQt(path);
}

void MainWindow::StartTimer(int id, int milliseconds)
{
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] {
            if (shell_ != nullptr) {
                shell_->OnTimer(id);
            }
        });
    }
    timer->start(std::max(0, milliseconds));
}

void MainWindow::StopTimer(int id)
{
    const auto it = timers_.find(id);
    if (it != timers_.end() && it->second != nullptr) {
        it->second->stop();
    }
}

void MainWindow::SetCursor(CursorShape shape)
{
    view_->setCursor(shape == CursorShape::Move ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void MainWindow::CaptureMouse(bool)
{
    // Qt keeps delivering moves to the widget that took the press, which is all the capture did.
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

Rect MainWindow::PrimaryScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen != nullptr ? screen->geometry() : QRect(0, 0, 1024, 768);
    return {r.x(), r.y(), r.width(), r.height()};
}

Rect MainWindow::WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {r.x(), r.y(), r.width(), r.height()};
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

void MainWindow::SetIcons(IconSet icons)
{
    setWindowIcon(LumoIcon(icons));
}

void MainWindow::SetFileIcon(const std::u16string& path)
{
    QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(ToQt(path)));
    if (!icon.isNull()) {
        setWindowIcon(icon);
    }
}

void MainWindow::SetToolTip(const std::u16string& text, int, int durationMs)
{
    // Qt has one wake-up delay for the whole application; the per-window delay is not kept.
    toolTipText_ = ToQt(text);
    view_->setToolTip(toolTipText_);
    view_->setToolTipDuration(durationMs > 0 ? durationMs : -1);
}

void MainWindow::ActivateToolTip(bool active)
{
    toolTipActive_ = active;
    if (!active) {
        QToolTip::hideText();
    }
}

std::u16string MainWindow::TypeName(const std::u16string& path)
{
    QMimeDatabase db;
    return FromQt(db.mimeTypeForFile(ToQt(path), QMimeDatabase::MatchExtension).comment());
}

void MainWindow::InhibitScreenSaver(bool inhibit)
{
    if (inhibit == inhibited_) {
        return;
    }
    inhibited_ = inhibit;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusInterface saver(kScreenSaverService, kScreenSaverPath, kScreenSaverService, bus);
    if (!saver.isValid()) {
        return;
    }
    if (inhibit) {
        const QDBusReply<uint32_t> reply =
            saver.call(QStringLiteral("Inhibit"), QStringLiteral("Lumo64"), QStringLiteral("slide show"));
        inhibitCookie_ = reply.isValid() ? reply.value() : 0;
    } else if (inhibitCookie_ != 0) {
        saver.call(QStringLiteral("UnInhibit"), inhibitCookie_);
        inhibitCookie_ = 0;
    }
}

void MainWindow::KeepAwakePulse()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusInterface saver(kScreenSaverService, kScreenSaverPath, kScreenSaverService, bus);
    if (saver.isValid()) {
        saver.asyncCall(QStringLiteral("SimulateUserActivity"));
    }
}

void MainWindow::CopyImageToClipboard(const Bitmap& bitmap)
{
    if (copyImage) {
        copyImage();
        return;
    }
    if (bitmap.empty()) {
        return;
    }
    // BGRA bytes are Qt's ARGB32 words on a little-endian machine.
    QImage image(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                 QImage::Format_ARGB32);
    QApplication::clipboard()->setImage(image.copy());
}

unsigned long MainWindow::NativeWindow()
{
    // The widget's own id stays that of the first native window when a frame change made before
    // the window was shown replaced it; the QWindow's id is the current one.
    winId();
    return static_cast<unsigned long>(windowHandle()->winId());
}

void MainWindow::FocusWindow()
{
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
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

uint64_t MainWindow::TickCount()
{
    return static_cast<uint64_t>(clock_.elapsed());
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

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    ApplyPendingOuter();
    if (shell_ != nullptr) {
        shell_->OnSize(view_->width(), view_->height(), isMinimized());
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
