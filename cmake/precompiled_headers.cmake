# The headers precompiled once per target instead of parsed by every file:
# GoogleTest and the standard headers the tests use (test programs, see
# cmake/test_programs.cmake), and the Qt headers of the tray application
# (Qt's headers are most of each of its files' compile time).
# VELLUM_PCH=OFF switches precompiled headers off everywhere.
option(VELLUM_PCH "Precompile the GoogleTest and Qt headers" ON)
set(VELLUM_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <filesystem> <functional>
  <map> <memory> <random> <string> <thread> <vector>)
set(VELLUM_QT_PCH_HEADERS
  <QAction> <QApplication> <QDialog> <QHBoxLayout> <QIcon> <QImage> <QLabel> <QMenu> <QMessageBox>
  <QObject> <QPainter> <QPushButton> <QString> <QSystemTrayIcon> <QTimer> <QVBoxLayout> <QWidget>)
