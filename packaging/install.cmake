# Installation layout, pkg-config and CMake package files, desktop integration
# and the Debian package. Included last from the top-level CMakeLists, so every
# target exists by now; a target that is not built in this configuration is
# simply not installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(exe vellumapp vellum-decode vellum-host-example)
  if(TARGET ${exe})
    install(TARGETS ${exe} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  endif()
endforeach()

if(TARGET vellum)
  install(TARGETS vellum EXPORT vellumTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/device/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
    COMPONENT development FILES_MATCHING PATTERN "*.h")
  install(EXPORT vellumTargets NAMESPACE vellum:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum
    COMPONENT development)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vellumConfig.cmake.in
    ${PROJECT_BINARY_DIR}/vellumConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum)
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/vellumConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/vellumConfig.cmake ${PROJECT_BINARY_DIR}/vellumConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/vellum COMPONENT development)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/vellum.pc.in ${PROJECT_BINARY_DIR}/vellum.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/vellum.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endif()

if(TARGET vellumapp)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/vellumapp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT runtime)
  # Autostart is the user's choice: the entry is installed where the user can
  # copy it from into ~/.config/autostart, not into /etc/xdg/autostart.
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/vellumapp.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vellumapp/autostart COMPONENT runtime)
  if(EXISTS ${PROJECT_SOURCE_DIR}/app/icons)
    foreach(size 16 22 24 32 48 64 128 256)
      if(EXISTS ${PROJECT_SOURCE_DIR}/app/icons/hicolor/${size}x${size}/vellumapp.png)
        install(FILES ${PROJECT_SOURCE_DIR}/app/icons/hicolor/${size}x${size}/vellumapp.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT runtime)
      endif()
    endforeach()
  endif()
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/70-vellum-scanbox.rules
  DESTINATION lib/udev/rules.d COMPONENT runtime)
foreach(page vellumapp.1 vellum-decode.1)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/man/${page})
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellumapp)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "VellumApp developers <dev@vellum.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Scan box companion: barcode and QR Code keyboard wedge")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Desktop companion of the USB camera scan box.\n Decodes QR Code, Han Xin Code and linear barcodes from the box's camera\n and types them into the focused window; includes libvellum, its C header\n and the vellum-decode image-file reader.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_CURRENT_LIST_DIR}/debian/postinst;${CMAKE_CURRENT_LIST_DIR}/debian/postrm")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
