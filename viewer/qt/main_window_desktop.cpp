// The desktop services the window port asks of the main window: message boxes, the open dialog,
// timers, cursor, screens, tool tips, icons, type names, screen saver, clipboard and focus.
#include "viewer/qt/main_window.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include "viewer/qt/icons.h"
#include "viewer/qt/qt_text.h"

namespace lumo {

namespace {

const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

} // namespace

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

uint64_t MainWindow::TickCount()
{
    return static_cast<uint64_t>(clock_.elapsed());
}

} // namespace lumo
