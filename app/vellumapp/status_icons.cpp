#include "app/vellumapp/status_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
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

// Each state has a colour of its own, told apart even where the glyph is
// hard to see.
Look LookOf(int id) {
  switch (id) {
    case IDR_MAINFRAME: return {QColor(0x2a, 0x7f, 0xd4), Qt::white};
    case IDI_STATUS_LINEAR: return {QColor(0x1b, 0x8a, 0x3a), Qt::white};
    case IDI_NO_DEVICE: return {QColor(0x9a, 0x9a, 0x9a), QColor(0xd0, 0x10, 0x10)};
    case IDI_STATUS_SPARE: return {QColor(0xe0, 0x7a, 0x00), Qt::white};
    case IDI_STATUS_133: return {QColor(0x7b, 0x3f, 0xa0), Qt::white};
    case IDI_STATUS_OFF: return {QColor(0x30, 0x30, 0x30), QColor(0xb0, 0xb0, 0xb0)};
    case IDI_STATUS_MIXED: return {QColor(0x00, 0x80, 0x80), Qt::white};
    case IDI_STATUS_QR: return {QColor(0x1f, 0x2f, 0x80), Qt::white};
    default: return {Qt::transparent, Qt::transparent};
  }
}

// The glyphs are drawn on whole pixels of an inner square (`n` pixels from
// `origin`), so they stay sharp at tray sizes (16 and 22 px) and scale up.
class Grid {
 public:
  Grid(QPainter& p, int origin, int n, QColor glyph, QColor body)
      : p_(p), origin_(origin), n_(n), glyph_(glyph), body_(body) {}
  int n() const { return n_; }
  void Fill(int x, int y, int w, int h) { p_.fillRect(QRect(origin_ + x, origin_ + y, w, h), glyph_); }
  void Clear(int x, int y, int w, int h) { p_.fillRect(QRect(origin_ + x, origin_ + y, w, h), body_); }

  // A QR finder pattern of side `f`: ring, light gap, dark centre.
  void Finder(int x, int y, int f) {
    const int t = f >= 10 ? 2 : 1;
    const int g = f >= 12 ? 2 : 1;
    Fill(x, y, f, f);
    Clear(x + t, y + t, f - 2 * t, f - 2 * t);
    Fill(x + t + g, y + t + g, f - 2 * (t + g), f - 2 * (t + g));
  }

  // Bars of a linear symbol across `w` pixels, full height `h`.
  void Bars(int x, int y, int w, int h) {
    static const int wide[] = {2, 1, 1, 1, 2, 1, 1, 2, 3, 1, 2, 1, 1};
    static const int narrow[] = {1};  // in a few pixels: one-pixel bars and gaps
    const int* pattern = w <= 5 ? narrow : wide;
    const int count = w <= 5 ? 1 : 13;
    int at = 0;
    bool dark = true;
    for (int i = 0; at < w; i = (i + 1) % count) {
      int width = std::min(pattern[i], w - at);
      if (!dark && at + width >= w) break;  // end on a bar
      if (dark) Fill(x + at, y, width, h);
      at += width;
      dark = !dark;
    }
  }

 private:
  QPainter& p_;
  int origin_;
  int n_;
  QColor glyph_;
  QColor body_;
};

void DrawGlyph(int id, Grid& g, QPainter& p, int size, int origin, const QColor& glyph) {
  const int n = g.n();
  const int t = n >= 13 ? 3 : 2;  // stroke
  switch (id) {
    case IDR_MAINFRAME: {
      // A viewfinder: four corner brackets around a dot.
      const int arm = n / 3 + 1;
      g.Fill(0, 0, arm, t - 1);
      g.Fill(0, 0, t - 1, arm);
      g.Fill(n - arm, 0, arm, t - 1);
      g.Fill(n - t + 1, 0, t - 1, arm);
      g.Fill(0, n - t + 1, arm, t - 1);
      g.Fill(0, n - arm, t - 1, arm);
      g.Fill(n - arm, n - t + 1, arm, t - 1);
      g.Fill(n - t + 1, n - arm, t - 1, arm);
      const int dot = n >= 13 ? 4 : 2;
      g.Fill((n - dot) / 2, (n - dot) / 2, dot, dot);
      break;
    }
    case IDI_STATUS_LINEAR:
      g.Bars(0, 0, n, n);
      break;
    case IDI_STATUS_QR:
      g.Finder(0, 0, n);
      break;
    case IDI_STATUS_MIXED: {
      // Running with QR and linear: a finder and bars side by side.
      const int f = (n * 6 + 5) / 10;
      g.Finder(0, (n - f) / 2, f);
      g.Bars(f + 1, 0, n - f - 1, n);
      break;
    }
    case IDI_STATUS_SPARE: {
      // "S" from five strokes.
      const int w = n * 6 / 10, x = (n - w) / 2;
      const int mid = (n - t) / 2;
      g.Fill(x, 0, w, t);
      g.Fill(x, 0, t, mid);
      g.Fill(x, mid, w, t);
      g.Fill(x + w - t, mid, t, n - mid);
      g.Fill(x, n - t, w, t);
      break;
    }
    case IDI_STATUS_133: {
      // "?": hook and dot.
      const int w = n * 6 / 10, x = (n - w) / 2;
      const int mid = (n - t) / 2;
      g.Fill(x, 0, w, t);
      g.Fill(x + w - t, 0, t, mid + t);
      g.Fill(x + (w - t) / 2, mid, (w + t) / 2, t);
      g.Fill(x + (w - t) / 2, mid, t, n - t - mid - 1);
      g.Fill(x + (w - t) / 2, n - t, t, t);
      break;
    }
    case IDI_STATUS_OFF:
      // Nothing read: a dash.
      g.Fill(0, (n - t) / 2, n, t);
      break;
    case IDI_NO_DEVICE: {
      // No box: a red cross.
      QPen pen(glyph, t, Qt::SolidLine, Qt::SquareCap);
      p.setPen(pen);
      const int a = origin + t / 2, b = origin + n - 1 - t / 2;
      p.drawLine(a, a, b, b);
      p.drawLine(b, a, a, b);
      (void)size;
      break;
    }
    default:
      break;
  }
}

}  // namespace

QImage DrawIconImage(int id, int size) {
  if (!IsKnownIcon(id) || size <= 0) return QImage();
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  const Look look = LookOf(id);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, size, size), size * 0.16, size * 0.16);
  p.fillPath(path, look.body);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int origin = (size * 3 + 8) / 16;  // 3 px at 16, 4 at 22
  Grid grid(p, origin, size - 2 * origin, look.glyph, look.body);
  DrawGlyph(id, grid, p, size, origin, look.glyph);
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
