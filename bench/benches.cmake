# Benchmark programs (pellora_add_bench), one file per subsystem.
include(${CMAKE_CURRENT_LIST_DIR}/network.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dsp.cmake)
