#include "viewer/qt/font_warm_up.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace lumo {

FontWarmUp::FontWarmUp()
    : thread_([font = QApplication::font()] {
          // Painting on an image is allowed on any thread, text included.
          QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
          image.fill(Qt::transparent);
          QPainter painter(&image);
          painter.setFont(font);
          painter.drawText(QPointF(0, 12), QStringLiteral("Lumo64 0123"));
      })
{
}

FontWarmUp::~FontWarmUp()
{
    thread_.join();
}

} // namespace lumo
