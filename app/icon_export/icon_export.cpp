// Writes the application icon (128) as PNG files for the desktop's icon theme:
// OUT_DIR/hicolor/<size>x<size>/vellumapp.png; with --status also every tray
// picture as OUT_DIR/status/<id>.png (64 px). Usage: vellumapp-icons OUT_DIR [--status]
#include <QDir>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>

#include "app/vellumapp/resource_ids.h"
#include "app/vellumapp/status_icons.h"

int main(int argc, char** argv) {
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
