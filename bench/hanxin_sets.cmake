target_sources(vellum_bench_hanxin_sets PRIVATE ${PROJECT_SOURCE_DIR}/bench/side_by_side/frame_sets.cpp)
target_link_libraries(vellum_bench_hanxin_sets PRIVATE vellum_hanxin vellum_decode_tool vellum_test_support)
target_sources(vellum_bench_hanxin_sets PRIVATE ${PROJECT_SOURCE_DIR}/tests/hanxin/camera_frames.cpp)
target_compile_definitions(vellum_bench_hanxin_sets PRIVATE VELLUM_HX_CORPUS="${PROJECT_SOURCE_DIR}/../shared/corpus")
