# The headers precompiled once per target instead of parsed by every file:
# GoogleTest and the standard headers the tests use (test programs, see
# cmake/test_programs.cmake), and the Qt headers of the tray application
# (Qt's headers are most of each of its files' compile time).
# VELLUM_PCH=OFF switches precompiled headers off everywhere.
#
# GCC before 13 does not keep the headers' `#pragma GCC diagnostic` in a
# precompiled header: the warnings libstdc++ and Qt switch off in their own
# headers come back in optimised code (-Warray-bounds in std::string's copy at
# -O3, for one) and -Werror fails the build. With such a compiler the headers
# are precompiled only for files compiled without optimisation: the test
# programs of the sanitizer flavours (VELLUM_SANITIZER_TESTS_O0).
option(VELLUM_PCH "Precompile the GoogleTest and Qt headers" ON)
set(VELLUM_PCH_OPTIMISED ${VELLUM_PCH})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(VELLUM_PCH_OPTIMISED OFF)
endif()
set(VELLUM_TEST_PCH_HEADERS
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstdint> <cstdlib> <cstring> <filesystem> <functional>
  <map> <memory> <random> <string> <thread> <vector>)
set(VELLUM_QT_PCH_HEADERS
  <QAction> <QApplication> <QDialog> <QHBoxLayout> <QIcon> <QImage> <QLabel> <QMenu> <QMessageBox>
  <QObject> <QPainter> <QPushButton> <QString> <QSystemTrayIcon> <QTimer> <QVBoxLayout> <QWidget>)
