// Draws the pictures of the widget dialogs into a folder:
//   make_pictures <folder>
// The outputs are committed beside this program (bitmaps/bitmaps); run it
// again after changing a drawing and commit what it wrote. Every picture is
// drawn from shapes, so the result does not depend on the fonts installed,
// except the product name in the header banner.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

const QColor kNavy(0x10, 0x2a, 0x4c);
const QColor kBlue(0x15, 0x9c, 0xd9);
const QColor kSky(0x3b, 0xc4, 0xf6);

QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// The banner at the top of every dialog. The forms show its top-left 401 x 61
// pixels, the certificate dialogs all of it, so the mark and the name sit in
// the top-left part.
QImage dialog_header() {
  QImage image = blank(512, 74);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 512, 0);
  sky.setColorAt(0.0, kNavy);
  sky.setColorAt(0.55, QColor(0x17, 0x5d, 0x96));
  sky.setColorAt(1.0, kBlue);
  p.fillRect(image.rect(), sky);
  // A soft light band, and a thin bright rule at the bottom.
  QLinearGradient shine(0, 0, 0, 74);
  shine.setColorAt(0.0, QColor(255, 255, 255, 60));
  shine.setColorAt(0.5, QColor(255, 255, 255, 0));
  p.fillRect(image.rect(), shine);
  p.fillRect(QRect(0, 58, 512, 3), kSky);
  p.fillRect(QRect(0, 61, 512, 13), QColor(0xe9, 0xf3, 0xfa));

  // The mark: three arcs growing out of a dot.
  const QPointF centre(34, 30);
  p.setBrush(Qt::white);
  p.setPen(Qt::NoPen);
  p.drawEllipse(centre, 4.5, 4.5);
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const double r = 10 + i * 7;
    QPen pen(QColor(255, 255, 255, 230 - i * 55), 3.2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 20 * 16, 140 * 16);
  }

  QFont name("DejaVu Sans");
  name.setPixelSize(22);
  name.setBold(true);
  p.setFont(name);
  p.setPen(Qt::white);
  p.drawText(QPointF(70, 34), "Vorlane");
  const int after = 70 + p.fontMetrics().horizontalAdvance("Vorlane ") ;
  name.setBold(false);
  p.setFont(name);
  p.setPen(QColor(0xcf, 0xee, 0xff));
  p.drawText(QPointF(after, 34), "Kovra Client");
  QFont tag("DejaVu Sans");
  tag.setPixelSize(10);
  p.setFont(tag);
  p.setPen(QColor(255, 255, 255, 170));
  p.drawText(QPointF(71, 50), "remote desktop");
  return image;
}

// A round badge with a vertical shine, for the error and information icons.
void badge(QPainter& p, const QRectF& r, const QColor& light, const QColor& dark) {
  QRadialGradient g(r.center() - QPointF(r.width() * 0.2, r.height() * 0.25), r.width() * 0.8);
  g.setColorAt(0.0, light);
  g.setColorAt(1.0, dark);
  p.setPen(QPen(dark.darker(130), 1.2));
  p.setBrush(g);
  p.drawEllipse(r);
}

QImage error_icon() {
  QImage image = blank(42, 42);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  badge(p, QRectF(2, 2, 38, 38), QColor(0xff, 0x7a, 0x6e), QColor(0xc0, 0x1c, 0x12));
  QPen cross(Qt::white, 5, Qt::SolidLine, Qt::RoundCap);
  p.setPen(cross);
  p.drawLine(QPointF(14, 14), QPointF(28, 28));
  p.drawLine(QPointF(28, 14), QPointF(14, 28));
  return image;
}

QImage info_icon() {
  QImage image = blank(42, 42);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  badge(p, QRectF(2, 2, 38, 38), QColor(0x7c, 0xd3, 0xff), QColor(0x12, 0x6c, 0xc4));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(21, 12.5), 3.2, 3.2);
  p.drawRoundedRect(QRectF(18, 18, 6, 15), 2, 2);
  return image;
}

// A rounded warning triangle with an exclamation mark.
void warning_triangle(QPainter& p, const QRectF& r) {
  QPainterPath path;
  path.moveTo(r.center().x(), r.top());
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0.0, QColor(0xff, 0xe0, 0x6a));
  g.setColorAt(1.0, QColor(0xf5, 0xa6, 0x00));
  p.setPen(QPen(QColor(0xb3, 0x6b, 0x00), r.width() / 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(g);
  p.drawPath(path);
  const double w = r.width();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3a, 0x2a, 0x00));
  p.drawRoundedRect(QRectF(r.center().x() - w * 0.055, r.top() + w * 0.3, w * 0.11, w * 0.38), w * 0.04, w * 0.04);
  p.drawEllipse(QPointF(r.center().x(), r.bottom() - w * 0.14), w * 0.07, w * 0.07);
}

QImage warning_icon() {
  QImage image = blank(48, 48);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  warning_triangle(p, QRectF(3, 4, 42, 39));
  return image;
}

// The padlock of the security indicator: closed and green when verified,
// closed and amber when the user chose to trust the server, open and red
// when the server's identity is not verified.
enum class Lock { good, alert, error };

QImage padlock(Lock kind) {
  QImage image = blank(28, 28);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QColor light, dark;
  switch (kind) {
    case Lock::good: light = QColor(0x7f, 0xe0, 0x6c); dark = QColor(0x1f, 0x8f, 0x2a); break;
    case Lock::alert: light = QColor(0xff, 0xd8, 0x5c); dark = QColor(0xd4, 0x8a, 0x00); break;
    case Lock::error: light = QColor(0xff, 0x86, 0x78); dark = QColor(0xc0, 0x1c, 0x12); break;
  }
  // Shackle: open locks lift it and swing it to the right.
  QPen shackle(QColor(0x55, 0x5d, 0x66), 3.2, Qt::SolidLine, Qt::FlatCap);
  p.setPen(shackle);
  p.setBrush(Qt::NoBrush);
  QPainterPath arch;
  if (kind == Lock::error) {
    arch.moveTo(15, 12);
    arch.lineTo(15, 8);
    arch.arcTo(QRectF(15, 2, 10, 12), 180, -180);
    arch.lineTo(25, 10);
  } else {
    arch.moveTo(8.5, 13);
    arch.lineTo(8.5, 9);
    arch.arcTo(QRectF(8.5, 3, 11, 12), 180, -180);
    arch.lineTo(19.5, 13);
  }
  p.drawPath(arch);
  QLinearGradient body(0, 12, 0, 26);
  body.setColorAt(0.0, light);
  body.setColorAt(1.0, dark);
  p.setPen(QPen(dark.darker(140), 1));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(4.5, 12.5, 19, 13), 2.5, 2.5);
  // Keyhole, or a tick for a verified server.
  if (kind == Lock::good) {
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(9.5, 19), QPointF(12.7, 22), QPointF(18.5, 16)}));
  } else if (kind == Lock::alert) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x2a, 0x00));
    p.drawRoundedRect(QRectF(13, 14.5, 2, 6.5), 0.8, 0.8);
    p.drawEllipse(QPointF(14, 23), 1.2, 1.2);
  } else {
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 15.5), QPointF(17.5, 22.5));
    p.drawLine(QPointF(17.5, 15.5), QPointF(10.5, 22.5));
  }
  return image;
}

QImage down_arrow() {
  QImage image = blank(10, 10);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x44, 0x44, 0x44));
  p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 3), QPointF(5, 8)}));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures <output folder>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const std::pair<const char*, std::function<QImage()>> pictures[] = {
      {"Dialog header.png", dialog_header},
      {"warning48x48.png", warning_icon},
      {"error.png", error_icon},
      {"info.png", info_icon},
      {"security_good.png", [] { return padlock(Lock::good); }},
      {"security_alert.png", [] { return padlock(Lock::alert); }},
      {"security_error.png", [] { return padlock(Lock::error); }},
      {"down-arrow.png", down_arrow},
  };
  int failures = 0;
  for (const auto& [name, draw] : pictures) {
    const QString path = folder + "/" + name;
    if (!draw().save(path, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
