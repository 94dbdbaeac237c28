# Installation layout, pkg-config and CMake package files, desktop integration
# and the Debian package. Included last from the top-level CMakeLists, so every
# target exists by now; a target that is not built in this configuration is
# simply not installed.
#
#   bin/vellumapp, bin/vellum-decode, bin/vellum-host-example
#   lib/libvellum.so.1.x (SONAME libvellum.so.1), libvellum.so.1, libvellum.so
#   include/vellum/vellum.h
#   lib/pkgconfig/vellum.pc, lib/cmake/vellum/ (find_package(vellum): vellum::vellum)
#   share/applications/vellumapp.desktop, share/vellumapp/autostart/vellumapp.desktop
#   share/icons/hicolor/NxN/apps/vellumapp.png
#   share/man/man1/vellumapp.1.gz, vellum-decode.1.gz, vellum-host-example.1.gz
#   share/doc/vellumapp/README, share/doc/vellumapp/examples/host_example.c
#   lib/udev/rules.d/70-vellum-scanbox.rules
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELLUM_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

# vellumapp-icons is a build tool (it renders the icon pictures), not installed.
foreach(exe vellumapp vellum-decode vellum-host-example)
  if(TARGET ${exe})
    install(TARGETS ${exe} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

if(TARGET vellum)
  install(TARGETS vellum EXPORT vellumTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/device/include/vellum/vellum.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vellum COMPONENT development)
  install(EXPORT vellumTargets NAMESPACE vellum:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum
    COMPONENT development)
  configure_package_config_file(${VELLUM_PACKAGING_DIR}/vellumConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vellumConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/vellumConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/vellumConfig.cmake ${PROJECT_BINARY_DIR}/vellumConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum COMPONENT development)

  # vellum.pc names the prefix the files are installed under, which is only
  # known at install time: `cmake --install --prefix DIR` and the Debian
  # package (/usr) both install a tree configured for /usr/local.
  foreach(kind LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
      set(VELLUM_PC_${kind} "${CMAKE_INSTALL_${kind}}")
    else()
      set(VELLUM_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
    endif()
  endforeach()
  install(CODE "
    set(VELLUM_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
    set(VELLUM_PC_LIBDIR [==[${VELLUM_PC_LIBDIR}]==])
    set(VELLUM_PC_INCLUDEDIR [==[${VELLUM_PC_INCLUDEDIR}]==])
    set(PROJECT_VERSION [==[${PROJECT_VERSION}]==])
    configure_file([==[${VELLUM_PACKAGING_DIR}/vellum.pc.in]==] [==[${PROJECT_BINARY_DIR}/pkgconfig/vellum.pc]==] @ONLY)
    " COMPONENT development)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/vellum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endif()

if(TARGET vellumapp)
  install(FILES ${VELLUM_PACKAGING_DIR}/vellumapp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  # Autostart is the user's choice: the entry waits where the user copies it
  # from into ~/.config/autostart (see README), not in /etc/xdg/autostart.
  install(FILES ${VELLUM_PACKAGING_DIR}/autostart/vellumapp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vellumapp/autostart COMPONENT runtime)
  # The application icon, drawn by the application's own code
  # (app/icons/make-icons.sh renders these pictures).
  file(GLOB VELLUM_ICON_SIZES RELATIVE ${PROJECT_SOURCE_DIR}/app/icons/hicolor
    ${PROJECT_SOURCE_DIR}/app/icons/hicolor/*x*)
  foreach(size ${VELLUM_ICON_SIZES})
    if(EXISTS ${PROJECT_SOURCE_DIR}/app/icons/hicolor/${size}/vellumapp.png)
      install(FILES ${PROJECT_SOURCE_DIR}/app/icons/hicolor/${size}/vellumapp.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps COMPONENT runtime)
    endif()
  endforeach()
endif()

# Manual pages, compressed as man-db and Debian expect (gzip -n: no time stamp,
# so the package's contents do not change from one build to the next).
find_program(VELLUM_GZIP gzip)
foreach(page vellumapp vellum-decode vellum-host-example)
  if(TARGET ${page})
    set(source ${VELLUM_PACKAGING_DIR}/man/${page}.1)
    if(VELLUM_GZIP)
      set(compressed ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
      add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}.1
        COMMAND ${VELLUM_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${page}.1
        DEPENDS ${source} VERBATIM)
      add_custom_target(${page}_manual ALL DEPENDS ${compressed})
      install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
    else()
      install(FILES ${source} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
    endif()
  endif()
endforeach()
install(FILES ${VELLUM_PACKAGING_DIR}/README DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellumapp COMPONENT runtime)
if(TARGET vellum-host-example)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/host_example/host_example.c
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vellumapp/examples COMPONENT development)
endif()

# udev reads /usr/lib/udev/rules.d (and /etc/udev/rules.d), not /usr/local:
# with another prefix the rule is installed but must be copied to take effect.
install(FILES ${VELLUM_PACKAGING_DIR}/70-vellum-scanbox.rules
  DESTINATION lib/udev/rules.d COMPONENT runtime)

# Debian package: one package with the program, the library and its header.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumapp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "VellumApp developers <dev@vellum.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scan box companion: barcode and QR Code keyboard wedge")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop companion of the USB camera scan box.\nDecodes QR Code, Han Xin Code and linear barcodes from the box's camera\nand types them into the focused window; includes libvellum, its C header\nand the vellum-decode image-file reader.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shlibs control file for libvellum.so.1; debian/triggers runs ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Hosts built against this version run with any later 1.x.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${VELLUM_PACKAGING_DIR}/debian/postinst;${VELLUM_PACKAGING_DIR}/debian/postrm;${VELLUM_PACKAGING_DIR}/debian/triggers")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
