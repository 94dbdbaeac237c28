#include "app/vellumapp/status_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <map>

#include "app/vellumapp/resource_ids.h"

namespace vellumapp {

int ChooseStatusIcon(int qr, int spare, int linear, int pdf417) {
  if (qr == 1 && spare == 0 && linear == 0 && pdf417 == 0) return IDI_STATUS_QR;
  if (qr == 0 && spare == 1 && linear == 0 && pdf417 == 0) return IDI_STATUS_SPARE;
  if (qr == 0 && spare == 0 && linear == 1 && pdf417 == 0) return IDI_STATUS_LINEAR;
  if (qr == 0 && spare == 0 && linear == 0 && pdf417 == 0) return IDI_STATUS_OFF;
  if (qr == 0 && spare == 0 && linear == 0 && pdf417 == 1) return IDI_STATUS_LINEAR;
  return IDI_STATUS_MIXED;
}

bool IsKnownIcon(int id) { return id == IDR_MAINFRAME || (id >= 130 && id <= 136); }

namespace {

struct Look {
  QColor body;
  QColor glyph;
};

Look LookOf(int id) {
  switch (id) {
    case IDR_MAINFRAME: return {QColor(0x1f, 0x4e, 0x9c), Qt::white};
    case IDI_STATUS_LINEAR: return {QColor(0x1b, 0x8a, 0x3a), Qt::white};
    case IDI_NO_DEVICE: return {QColor(0x80, 0x80, 0x80), QColor(0xd0, 0x10, 0x10)};
    case IDI_STATUS_SPARE: return {QColor(0xe0, 0x8a, 0x00), Qt::white};
    case IDI_STATUS_133: return {QColor(0x7b, 0x3f, 0xa0), Qt::white};
    case IDI_STATUS_OFF: return {QColor(0x30, 0x30, 0x30), QColor(0xa0, 0xa0, 0xa0)};
    case IDI_STATUS_MIXED: return {QColor(0x00, 0x8b, 0x8b), Qt::white};
    case IDI_STATUS_QR: return {QColor(0x1f, 0x4e, 0x9c), Qt::white};
    default: return {Qt::transparent, Qt::transparent};
  }
}

// Bars of a linear symbol inside `r`.
void DrawBars(QPainter& p, const QRectF& r, const QColor& c) {
  static const int widths[] = {2, 1, 1, 3, 1, 2, 1, 1, 2, 3, 1, 1};
  double unit = r.width() / 24.0;
  double x = r.left();
  bool dark = true;
  for (int w : widths) {
    if (dark) p.fillRect(QRectF(x, r.top(), w * unit, r.height()), c);
    x += w * unit;
    dark = !dark;
    if (x >= r.right()) break;
  }
}

// Three finder squares of a QR symbol inside `r`.
void DrawFinders(QPainter& p, const QRectF& r, const QColor& c, const QColor& bg) {
  double s = r.width() * 0.42;
  const QPointF corners[] = {r.topLeft(), QPointF(r.right() - s, r.top()),
                             QPointF(r.left(), r.bottom() - s)};
  for (const QPointF& o : corners) {
    p.fillRect(QRectF(o, QSizeF(s, s)), c);
    p.fillRect(QRectF(o + QPointF(s / 7, s / 7), QSizeF(s * 5 / 7, s * 5 / 7)), bg);
    p.fillRect(QRectF(o + QPointF(2 * s / 7, 2 * s / 7), QSizeF(s * 3 / 7, s * 3 / 7)), c);
  }
  p.fillRect(QRectF(r.right() - s * 0.55, r.bottom() - s * 0.55, s * 0.55, s * 0.55), c);
}

void DrawLetter(QPainter& p, const QRectF& r, const QColor& c, const QString& text) {
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(static_cast<int>(r.height() * 0.9));
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, Qt::AlignCenter, text);
}

}  // namespace

QImage DrawIconImage(int id, int size) {
  if (!IsKnownIcon(id) || size <= 0) return QImage();
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, true);
  const Look look = LookOf(id);
  const double m = size * 0.06;
  QRectF body(m, m, size - 2 * m, size - 2 * m);
  QPainterPath path;
  path.addRoundedRect(body, size * 0.18, size * 0.18);
  p.fillPath(path, look.body);
  const double in = size * 0.22;
  QRectF inner = body.adjusted(in, in, -in, -in);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (id) {
    case IDR_MAINFRAME:
      DrawBars(p, QRectF(inner.left(), inner.top(), inner.width(), inner.height() * 0.45), look.glyph);
      p.setRenderHint(QPainter::Antialiasing, true);
      DrawLetter(p, QRectF(inner.left(), inner.center().y(), inner.width(), inner.height() / 2), look.glyph, "V");
      break;
    case IDI_STATUS_LINEAR:
      DrawBars(p, inner, look.glyph);
      break;
    case IDI_STATUS_QR:
      DrawFinders(p, inner, look.glyph, look.body);
      break;
    case IDI_STATUS_MIXED:
      DrawFinders(p, QRectF(inner.left(), inner.top(), inner.width() * 0.5, inner.height() * 0.5),
                  look.glyph, look.body);
      DrawBars(p, QRectF(inner.left(), inner.center().y() + inner.height() * 0.1, inner.width(),
                         inner.height() * 0.4), look.glyph);
      break;
    case IDI_STATUS_SPARE:
      p.setRenderHint(QPainter::Antialiasing, true);
      DrawLetter(p, inner, look.glyph, "S");
      break;
    case IDI_STATUS_133:
      p.setRenderHint(QPainter::Antialiasing, true);
      DrawLetter(p, inner, look.glyph, "?");
      break;
    case IDI_STATUS_OFF: {
      p.setRenderHint(QPainter::Antialiasing, true);
      QPen pen(look.glyph, size * 0.08);
      p.setPen(pen);
      p.drawEllipse(inner);
      break;
    }
    case IDI_NO_DEVICE: {
      p.setRenderHint(QPainter::Antialiasing, true);
      DrawBars(p, inner, QColor(0xc8, 0xc8, 0xc8));
      QPen pen(look.glyph, size * 0.12, Qt::SolidLine, Qt::RoundCap);
      p.setPen(pen);
      p.drawLine(inner.topLeft(), inner.bottomRight());
      p.drawLine(inner.topRight(), inner.bottomLeft());
      break;
    }
    default:
      break;
  }
  p.end();
  return img;
}

QIcon LoadAppIcon(int id) {
  // Drawn once per id; the status timer asks for an icon every second.
  static std::map<int, QIcon> cache;
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  QIcon icon;
  for (int s : {16, 22, 24, 32, 48, 64, 128}) {
    QImage img = DrawIconImage(id, s);
    if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
  }
  cache.emplace(id, icon);
  return icon;
}

}  // namespace vellumapp
