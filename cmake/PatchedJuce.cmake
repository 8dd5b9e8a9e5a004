# Debian's JUCE 7.0.5, built from a copy of its modules to which cmake/juce-patches/*.patch are applied (the
# README says why each exists). Only the modules a patch touches are copied, into the build tree; every other
# module is a link to Debian's. Debian's own JUCEConfig.cmake, with the modules folder swapped, then defines
# the juce:: targets, so everything else stays as Debian ships it.

set(PELLORA_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/surplus-host-channels.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/shared-run-loop.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/plugin-never-forks.patch
    ${CMAKE_CURRENT_LIST_DIR}/juce-patches/plugin-x-errors.patch)

find_path(PELLORA_DEBIAN_JUCE_CONFIG_DIR JUCEConfig.cmake
    PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-7.0.5 /usr/lib/cmake/JUCE-7.0.5
    NO_DEFAULT_PATH)
find_program(PELLORA_PATCH_PROGRAM patch REQUIRED)

if(NOT PELLORA_DEBIAN_JUCE_CONFIG_DIR)
    message(FATAL_ERROR "JUCE 7.0.5's CMake package is missing: install the Debian package juce-modules-source")
endif()

file(READ ${PELLORA_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfig.cmake pellora_juce_config)
if(NOT pellora_juce_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "cannot find the modules folder in ${PELLORA_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfig.cmake")
endif()
set(pellora_debian_modules ${CMAKE_MATCH_1})

set(pellora_juce_root ${CMAKE_BINARY_DIR}/juce-patched)
set(pellora_juce_modules ${pellora_juce_root}/modules)

# The copy is made again whenever a patch or Debian's package changes.
file(SHA256 ${PELLORA_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfigVersion.cmake pellora_juce_stamp)
set(pellora_patched_modules "")
foreach(patch_file IN LISTS PELLORA_JUCE_PATCHES)
    file(SHA256 ${patch_file} hash)
    string(APPEND pellora_juce_stamp " ${hash}")
    file(STRINGS ${patch_file} targets REGEX "^\\+\\+\\+ b/")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^/]+)/.*$" "\\1" module "${target}")
        list(APPEND pellora_patched_modules ${module})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES pellora_patched_modules)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELLORA_JUCE_PATCHES})

set(pellora_previous_stamp "")
if(EXISTS ${pellora_juce_root}/stamp)
    file(READ ${pellora_juce_root}/stamp pellora_previous_stamp)
endif()

if(NOT pellora_previous_stamp STREQUAL pellora_juce_stamp)
    file(REMOVE_RECURSE ${pellora_juce_root})
    file(MAKE_DIRECTORY ${pellora_juce_modules})
    file(GLOB entries LIST_DIRECTORIES true RELATIVE ${pellora_debian_modules} ${pellora_debian_modules}/*)
    foreach(entry IN LISTS entries)
        if(entry IN_LIST pellora_patched_modules)
            file(COPY ${pellora_debian_modules}/${entry} DESTINATION ${pellora_juce_modules})
        else()
            file(CREATE_LINK ${pellora_debian_modules}/${entry} ${pellora_juce_modules}/${entry} SYMBOLIC)
        endif()
    endforeach()

    # --binary: JUCE's sources have CRLF line ends, and so have the patches' lines.
    foreach(patch_file IN LISTS PELLORA_JUCE_PATCHES)
        execute_process(
            COMMAND ${PELLORA_PATCH_PROGRAM} --binary --forward --batch -p1 -d ${pellora_juce_modules} -i ${patch_file}
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE ${pellora_juce_root})
            message(FATAL_ERROR "${patch_file} does not apply to Debian's JUCE:\n${output}")
        endif()
    endforeach()
    # file(COPY) keeps Debian's old file times: a file a changed patch no longer touches would look older
    # than the objects built from its patched form.
    foreach(module IN LISTS pellora_patched_modules)
        file(GLOB_RECURSE copied ${pellora_juce_modules}/${module}/*)
        file(TOUCH_NOCREATE ${copied})
    endforeach()
    file(WRITE ${pellora_juce_root}/stamp "${pellora_juce_stamp}")
    message(STATUS "JUCE modules patched in ${pellora_juce_modules}: ${pellora_patched_modules}")
endif()

string(REPLACE "${pellora_debian_modules}" "${pellora_juce_modules}" pellora_juce_config "${pellora_juce_config}")
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${PELLORA_DEBIAN_JUCE_CONFIG_DIR}" pellora_juce_config
       "${pellora_juce_config}")
file(WRITE ${pellora_juce_root}/config/JUCEConfig.cmake "${pellora_juce_config}")
configure_file(${PELLORA_DEBIAN_JUCE_CONFIG_DIR}/JUCEConfigVersion.cmake
               ${pellora_juce_root}/config/JUCEConfigVersion.cmake COPYONLY)

# A build folder configured before the patches existed has cached Debian's own package; point it here.
set(JUCE_DIR ${pellora_juce_root}/config CACHE PATH "JUCE's CMake package, with the patched modules" FORCE)
find_package(JUCE 7.0.5 CONFIG REQUIRED PATHS ${pellora_juce_root}/config NO_DEFAULT_PATH)
