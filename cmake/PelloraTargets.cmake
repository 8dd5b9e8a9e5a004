# Shared helpers for the project's own targets.

# Every shipped x86-64 machine of the last decade has AVX2 and FMA; the network's matrix-vector products
# rely on them for their speed. Other architectures keep their compiler default.
function(pellora_apply_cpu_baseline target)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
        target_compile_options(${target} PUBLIC -mavx2 -mfma)
    endif()
endfunction()

# Links a target against a library that has the JUCE modules compiled in. The user takes the library's include
# paths and definitions (transitive ones included) rather than linking the modules a second time, which would
# compile them again and clash.
function(pellora_link_compiled_juce target library)
    target_link_libraries(${target} PRIVATE ${library})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
endfunction()

# A GoogleTest program that links the plug-in's shared code (which already carries the JUCE modules). Every one
# runs with a temporary HOME and JUCE's message manager (tests/support/TestEnvironment).
function(pellora_add_test name)
    add_executable(${name} ${ARGN} ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
    pellora_link_compiled_juce(${name} Pellora2)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        PELLORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        PELLORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
endfunction()

# A Google Benchmark program linking the plug-in's shared code.
function(pellora_add_bench name)
    add_executable(${name} ${ARGN})
    pellora_link_compiled_juce(${name} Pellora2)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()
