// The floor for a viewer's start: a bare Qt Widgets window, full screen, painting one picture
// centred on black at its own size. viewer_compare.py --startup times Lumo64 against it.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace {

class PictureWidget final : public QWidget {
  public:
    explicit PictureWidget(QImage image) : image_(std::move(image)) {}

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage((width() - image_.width()) / 2, (height() - image_.height()) / 2, image_);
    }

  private:
    QImage image_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    PictureWidget window{QImage(QString::fromLocal8Bit(argv[1]))};
    window.showFullScreen();
    return app.exec();
}
