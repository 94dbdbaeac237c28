target_sources(vellum_bench_datamatrix PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/side_by_side/frame_sets.cpp)
target_link_libraries(vellum_bench_datamatrix PRIVATE vellum_datamatrix vellum_test_support vellum_decode_tool)
# The comparator is looked up once this directory is done: side_by_side/
# imports it for itself, and an import here first would clash with it.
function(vellum_bench_datamatrix_zxing)
  find_package(ZXing QUIET)
  if(ZXing_FOUND)
    target_link_libraries(vellum_bench_datamatrix PRIVATE ZXing::ZXing)
    target_compile_definitions(vellum_bench_datamatrix PRIVATE VELLUM_BENCH_ZXING)
  endif()
endfunction()
cmake_language(DEFER CALL vellum_bench_datamatrix_zxing)
