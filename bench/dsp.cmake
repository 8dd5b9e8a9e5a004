# Audio path benchmarks.
pellora_add_bench(dsp_bench ${CMAKE_CURRENT_LIST_DIR}/ProcessBench.cpp)
