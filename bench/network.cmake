# Gain network benchmarks.
pellora_add_bench(network_bench ${CMAKE_CURRENT_LIST_DIR}/GainNetworkBench.cpp)
