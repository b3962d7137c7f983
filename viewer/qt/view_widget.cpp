// The view widget: the main window's client area. It paints the composed picture, keeps the
// scroll bars in step with the shell and hands the mouse and the wheel to the shell.
#include "viewer/qt/view_widget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include <initializer_list>
#include <utility>

#include "viewer/qt/main_window.h"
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

MouseEvent Convert(const QSinglePointEvent* event, qreal ratio)
{
    MouseEvent e;
    const QPoint client = (event->position() * ratio).toPoint();
    const QPoint screen = event->globalPosition().toPoint();
    e.client = {client.x(), client.y()};
    e.screen = {screen.x(), screen.y()};
    e.state = StateOf(event->buttons(), event->modifiers());
    return e;
}

using ButtonHandler = void (ViewerWindow::*)(const MouseEvent&);

// Presses, releases and double clicks reach the shell only for the buttons it has a handler for.
void SendButton(ViewerWindow* shell, const QMouseEvent* event, qreal ratio,
                std::initializer_list<std::pair<Qt::MouseButton, ButtonHandler>> handlers)
{
    if (shell == nullptr) {
        return;
    }
    for (const auto& [button, handler] : handlers) {
        if (event->button() == button) {
            (shell->*handler)(Convert(event, ratio));
            return;
        }
    }
}

} // namespace

ViewWidget::ViewWidget(MainWindow* owner) : QWidget(owner), owner_(owner)
{
    // Without tracking, Qt reports mouse moves only while a button is held.
    setMouseTracking(true);
    // The view opens no context menu through Qt; the shell is told of the right button's release
    // instead.
    setContextMenuPolicy(Qt::NoContextMenu);
    // Qt then leaves the background unerased before a paint; paintEvent draws over the old
    // content.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // The bars lie over the view's edges; the picture is composed for the area they leave.
    vertical = new QScrollBar(Qt::Vertical, this);
    horizontal = new QScrollBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {vertical, horizontal}) {
        bar->hide();
        // Clicking a bar must not take the keyboard focus from the view.
        bar->setFocusPolicy(Qt::NoFocus);
        const bool isVertical = bar == vertical;
        // Qt sends this signal for the user's actions, not for setValue, so the values set in
        // ApplyScrollBars do not come back here as scrolling.
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, isVertical](int action) { OnScrollAction(isVertical, action); });
    }
}

QSize ViewWidget::DeviceSize() const
{
    // As Qt sizes the window's back buffer, so the frame covers it pixel for pixel.
    const qreal ratio = devicePixelRatio();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

// The signal arrives when sliderPosition has moved but value has not. A page step of 50 on a bar
// at 100 hands 150 to the shell, while value() is still 100.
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
    // Jumps to either end of the bar land here; the slider position already holds the end.
    default:
        code = ScrollCode::ThumbPosition;
        break;
    }
    shell->OnScroll(isVertical, code, bar->sliderPosition());
    // The shell's position is the truth; the bar follows it at the next paint.
    bar->setSliderPosition(bar->value());
}

// The shell must not be null here; paintEvent checks that before calling.
void ViewWidget::ApplyScrollBars()
{
    const ViewerWindow* shell = owner_->shell_;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const ScrollBar& v = shell->vscroll;
    const ScrollBar& h = shell->hscroll;
    // Each bar stops short of the corner where they would cross. In a view of 800 by 600 with an
    // extent of 16 and both bars visible, the vertical one is 584 high at x 784 and the horizontal
    // one 784 wide at y 584.
    const int w = width() - (v.visible ? extent : 0);
    const int ht = height() - (h.visible ? extent : 0);
    auto apply = [](QScrollBar* bar, const ScrollBar& state, const QRect& place) {
        if (!state.visible) {
            bar->hide();
            return;
        }
        // Copying the shell's state into the bar is no user action, so the bar's change signals
        // stay silent meanwhile.
        const QSignalBlocker block(bar);
        bar->setGeometry(place);
        // The shell's maximum is the last position inside the content, Qt's the last position the
        // bar may take. Maximum 999 with page 200 gives 0 to 800; a page larger than the content
        // gives 0 to 0.
        bar->setRange(0, std::max(0, state.maximum - state.page + 1));
        bar->setPageStep(std::max(1, state.page));
        // A step is a twentieth of the page: 10 for a page of 200. For a page of 15 the division
        // gives 0, which is raised to 1.
        bar->setSingleStep(std::max(1, state.page / 20));
        // The range has to be set before this, because setValue clamps to the current range.
        bar->setValue(state.position);
        bar->show();
    };
    apply(vertical, v, QRect(w, 0, extent, ht));
    apply(horizontal, h, QRect(0, ht, w, extent));
}

void ViewWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (owner_->shell_ != nullptr) {
        // In device pixels, like the pictures: a specimen drawn to this size fills the window at 100 %.
        const QSize size = DeviceSize();
        owner_->shell_->OnViewResized({size.width(), size.height()});
    }
}

void ViewWidget::paintEvent(QPaintEvent*)
{
    ViewerWindow* shell = owner_->shell_;
    if (shell == nullptr) {
        return;
    }
    shell->OnPaint([&] {
        // Everything is composed off screen and copied in one go, so nothing flickers.
        // The frame is composed in device pixels and handed to Qt at that ratio, so Qt copies it
        // to the screen one to one instead of stretching a smaller frame.
        const qreal ratio = devicePixelRatio();
        PaintedFrame painted;
        if (owner_->painter_ != nullptr) {
            const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            painted = owner_->painter_->Paint(*shell, DeviceSize(), qRound(extent * ratio));
        }
        ApplyScrollBars();
        QPainter painter(this);
        if (painted.image.isNull()) {
            painter.fillRect(rect(), Qt::black);
        } else {
            painted.image.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(0, 0), painted.image);
        }
        frame = painted.image;
        owner_->setWindowTitle(ToQt(painted.title.empty() ? shell->Title() : painted.title));
    });
}

void ViewWidget::mousePressEvent(QMouseEvent* event)
{
    SendButton(
        owner_->shell_, event, devicePixelRatio(),
        {{Qt::LeftButton, &ViewerWindow::OnLeftDown}, {Qt::MiddleButton, &ViewerWindow::OnMiddleDown}});
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    SendButton(owner_->shell_, event, devicePixelRatio(),
               {{Qt::LeftButton, &ViewerWindow::OnLeftUp},
                {Qt::RightButton, &ViewerWindow::OnRightUp},
                {Qt::MiddleButton, &ViewerWindow::OnMiddleUp}});
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    SendButton(owner_->shell_, event, devicePixelRatio(),
               {{Qt::LeftButton, &ViewerWindow::OnLeftDoubleClick}});
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (owner_->shell_ != nullptr) {
        owner_->shell_->OnMouseMove(Convert(event, devicePixelRatio()));
    }
}

void ViewWidget::wheelEvent(QWheelEvent* event)
{
    if (owner_->shell_ == nullptr) {
        return;
    }
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    owner_->shell_->OnWheel(delta, Convert(event, devicePixelRatio()));
}

// With no active tip text, a tip still on screen is hidden, and returning true keeps Qt's default
// tool tip handling from running.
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

} // namespace lumo
