// The main window's client area: paints the composed picture, carries the scroll bars and hands
// the mouse and the wheel to the shell.
#pragma once

#include <QImage>
#include <QWidget>

class QScrollBar;

namespace lumo {

class MainWindow;

class ViewWidget : public QWidget {
  public:
    explicit ViewWidget(MainWindow* owner);
    // The client area in the screen's own pixels, which the shell and the painter work in.
    QSize DeviceSize() const;
    QImage frame; // what the last paint showed
    QScrollBar* vertical = nullptr;
    QScrollBar* horizontal = nullptr;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // Shows, places and sets the bars as the shell's scroll state says.
    void ApplyScrollBars();
    void OnScrollAction(bool vertical, int action);
    MainWindow* owner_;
};

} // namespace lumo
