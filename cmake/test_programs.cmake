# Build settings for the GoogleTest programs under tests/, applied once the
# test folders are added (vellum_tune_test_programs()):
#  - GoogleTest and the standard headers the tests use are parsed once per
#    flavour: every test program that links GoogleTest uses the same
#    precompiled header (target vellum_test_pch) instead of each test file
#    parsing gtest.h again; test programs that link Qt (compiled with -fPIC)
#    have one of their own, the tray application's tests with Qt's headers too (VELLUM_PCH=OFF switches both off; see
#    cmake/precompiled_headers.cmake for where GCC 12 allows them);
#  - in the sanitizer flavours the test programs' own files are compiled
#    without optimisation (VELLUM_SANITIZER_TESTS_O0, ON by default): the
#    code under test (decoders, device, platform, online, application, test
#    support) keeps its -O1 and every sanitizer flag, the test files keep the
#    sanitizers too, and the warnings that need the optimiser are proven on
#    the same test files by the release flavour (-O3 -Werror).
option(VELLUM_SANITIZER_TESTS_O0 "Compile the test programs' files with -O0 in the sanitizer flavours" ON)

function(vellum_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vellum_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vellum_links_qt(TARGET OUT): OUT is true when TARGET links a Qt library,
# directly or through the libraries it links. Qt makes its users compile with
# -fPIC, and a precompiled header only serves files compiled as it was.
function(vellum_links_qt target out)
  set(seen "")
  set(todo ${target})
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    # Qt's imported targets are known only in the folders that looked for Qt.
    if(t MATCHES "^Qt6::")
      set(found TRUE)
      break()
    endif()
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
    if(NOT imported)
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endif()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vellum_tune_test_programs)
  set(test_options "")
  set(use_pch ${VELLUM_PCH_OPTIMISED})
  if(VELLUM_SANITIZER_TESTS_O0 AND (VELLUM_SANITIZE OR VELLUM_TSAN))
    set(test_options -O0)
    set(use_pch ${VELLUM_PCH})
  endif()

  if(use_pch)
    # Compiled as the test programs' files are: position independent for an
    # executable (-fPIE), with GoogleTest's definitions and the same -O.
    set(pch_source ${PROJECT_BINARY_DIR}/vellum_test_pch.cpp)
    file(CONFIGURE OUTPUT ${pch_source} CONTENT "// Holds the test programs' precompiled header.\n")
    add_library(vellum_test_pch OBJECT ${pch_source})
    set_target_properties(vellum_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(vellum_test_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE} ${test_options})
    target_link_libraries(vellum_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(vellum_test_pch PRIVATE ${VELLUM_TEST_PCH_HEADERS})
  endif()

  vellum_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(dir ${t} SOURCE_DIR)
    if(NOT type STREQUAL EXECUTABLE OR NOT dir MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(NOT libs OR NOT ("GTest::gtest" IN_LIST libs OR "GTest::gtest_main" IN_LIST libs))
      continue()
    endif()
    target_compile_options(${t} PRIVATE ${test_options})
    if(NOT use_pch)
      continue()
    endif()
    vellum_links_qt(${t} qt)
    if("vellum_app_core" IN_LIST libs)
      target_precompile_headers(${t} PRIVATE ${VELLUM_TEST_PCH_HEADERS} ${VELLUM_QT_PCH_HEADERS})
    elseif(qt)
      target_precompile_headers(${t} PRIVATE ${VELLUM_TEST_PCH_HEADERS})
    else()
      target_precompile_headers(${t} REUSE_FROM vellum_test_pch)
    endif()
  endforeach()
endfunction()
