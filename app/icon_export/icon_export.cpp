// Writes the application icon (128) as PNG files for the desktop's icon theme:
// OUT_DIR/hicolor/<size>x<size>/vellumapp.png; with --status also every tray
// picture as OUT_DIR/status/<id>.png (64 px); with --sheet FILE a picture of
// every state icon at tray size (16 and 22 px, as they are and enlarged).
// Usage: vellumapp-icons OUT_DIR [--status] | vellumapp-icons --sheet FILE
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/status_icons.h"

namespace {

// Rows: one per icon; columns: 16 px, 16 px x6, 22 px, 22 px x6.
int WriteSheet(const QString& file) {
  const int ids[] = {128, 130, 131, 132, 133, 134, 135, 136};
  const int zoom = 6, pad = 10, row = 22 * zoom + pad;
  const int width = pad + 16 + pad + 16 * zoom + pad + 22 + pad + 22 * zoom + pad + 40;
  QImage sheet(width, pad + row * 8, QImage::Format_ARGB32);
  sheet.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter p(&sheet);
  int y = pad;
  for (int id : ids) {
    int x = pad;
    for (int size : {16, 22}) {
      const QImage img = vellumapp::DrawIconImage(id, size);
      p.drawImage(x, y, img);
      x += size + pad;
      p.drawImage(QRect(x, y, size * zoom, size * zoom), img);  // nearest: the real pixels, enlarged
      x += size * zoom + pad;
    }
    p.setPen(Qt::black);
    p.drawText(QRect(x, y, 40, 22 * zoom), Qt::AlignVCenter | Qt::AlignLeft, QString::number(id));
    y += row;
  }
  p.end();
  return sheet.save(file) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && QByteArray(argv[1]) == "--sheet") {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    return WriteSheet(QString::fromLocal8Bit(argv[2]));
  }
  const bool status = argc == 3 && QByteArray(argv[2]) == "--status";
  if (argc != 2 && !status) {
    std::fprintf(stderr, "usage: vellumapp-icons OUT_DIR [--status]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString dir = QString("%1/hicolor/%2x%2").arg(out).arg(size);
    if (!QDir().mkpath(dir)) return 1;
    QImage img = vellumapp::DrawIconImage(vellumapp::IDR_MAINFRAME, size);
    if (img.isNull() || !img.save(dir + "/vellumapp.png")) {
      std::fprintf(stderr, "vellumapp-icons: cannot write %s\n", qPrintable(dir));
      return 1;
    }
  }
  if (status) {
    const QString dir = out + "/status";
    if (!QDir().mkpath(dir)) return 1;
    for (int id : {128, 130, 131, 132, 133, 134, 135, 136})
      if (!vellumapp::DrawIconImage(id, 64).save(QString("%1/%2.png").arg(dir).arg(id))) return 1;
  }
  return 0;
}
