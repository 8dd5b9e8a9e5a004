# Test programs that load the built bundle through a real host.
set(PELLORA_BUNDLE_PATH ${CMAKE_BINARY_DIR}/Pellora2_artefacts/Release/VST3/Pellora2.vst3)

add_executable(host_tests
    ${CMAKE_CURRENT_LIST_DIR}/HostTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/TestEnvironment.cpp)
pellora_link_compiled_juce(host_tests pellora_hosting)
target_link_libraries(host_tests PRIVATE GTest::gtest GTest::gtest_main)
target_include_directories(host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(host_tests PRIVATE PELLORA_BUNDLE_PATH="${PELLORA_BUNDLE_PATH}")
add_dependencies(host_tests Pellora2_VST3)
add_test(NAME host_tests COMMAND host_tests)
set_tests_properties(host_tests PROPERTIES TIMEOUT 600)

# The editor in a real X window under Xvfb, fed real speech: each visualisation (and Spectral Focus)
# must show an editor, and a second screenshot half a second later must differ where the display moves.
# Every case reopens the editor while the audio keeps running.
find_program(PELLORA_XVFB_RUN xvfb-run REQUIRED)
set(PELLORA_SIGNAL_VIEW "5,57,640,165")
set(PELLORA_GAIN_VIEW_ALONE "5,62,640,160")
# name | visualisation | region that must move | least changed fraction there | parameter | audio
# The signal views scroll and change most of their pixels. The gain curve moves only a thin line, and only
# while the network hears speech: under steady noise the mask rests on its floor, so that case plays clean speech.
set(PELLORA_NOISY_SPEECH ${CMAKE_SOURCE_DIR}/examples/noisy_speech.wav)
set(PELLORA_CLEAN_SPEECH ${CMAKE_SOURCE_DIR}/tests/host/fixtures/clean.wav)
set(PELLORA_EDITOR_WINDOW_CASES
    "waveform|4|${PELLORA_SIGNAL_VIEW}|0.01||${PELLORA_NOISY_SPEECH}"
    "spectrum_in_out|1|${PELLORA_SIGNAL_VIEW}|0.01||${PELLORA_NOISY_SPEECH}"
    "spectrum_out|2|${PELLORA_SIGNAL_VIEW}|0.01||${PELLORA_NOISY_SPEECH}"
    "hide_signal|5|${PELLORA_GAIN_VIEW_ALONE}|0.005||${PELLORA_CLEAN_SPEECH}"
    "hide_all|6||||${PELLORA_NOISY_SPEECH}"
    "spectral_focus|1|${PELLORA_SIGNAL_VIEW}|0.01|spectralfocus=on|${PELLORA_NOISY_SPEECH}")

foreach(case ${PELLORA_EDITOR_WINDOW_CASES})
    string(REPLACE "|" ";" fields "${case}")
    list(GET fields 0 name)
    list(GET fields 1 visualization)
    list(GET fields 2 region)
    list(GET fields 3 minimum_change)
    list(GET fields 4 parameter)
    list(GET fields 5 audio)
    set(home ${CMAKE_BINARY_DIR}/editor-window/${name}-home)
    set(arguments --seconds 2 --cycles 10 --audio ${audio} --visualization ${visualization})
    if(region)
        list(APPEND arguments --moving ${region} --apart 0.5 --min-change ${minimum_change})
    endif()
    if(parameter)
        list(APPEND arguments --param ${parameter})
    endif()
    add_test(NAME editor_window_${name}
        COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
                ${PELLORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
                $<TARGET_FILE:pellora_host> editor ${PELLORA_BUNDLE_PATH}
                ${CMAKE_BINARY_DIR}/editor-window/${name}.png ${arguments})
    set_tests_properties(editor_window_${name} PROPERTIES TIMEOUT 300)
endforeach()

# Two instances with their editors open, as in a host's session: deleting the first must leave the second
# editor moving, and after closing and reopening it too. Hosts hand every editor the same run loop.
set(home ${CMAKE_BINARY_DIR}/editor-window/after-delete-home)
add_test(NAME editor_window_after_deleting_another
    COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
            ${PELLORA_XVFB_RUN} -a -s "-screen 0 1400x1024x24"
            $<TARGET_FILE:pellora_host> editor-after-delete ${PELLORA_BUNDLE_PATH}
            ${CMAKE_BINARY_DIR}/editor-window/after-delete.png --seconds 1 --visualization 4
            --audio ${PELLORA_NOISY_SPEECH} --moving ${PELLORA_SIGNAL_VIEW} --apart 0.5 --min-change 0.01)
set_tests_properties(editor_window_after_deleting_another PROPERTIES TIMEOUT 300)

# The plug-in lives in its host's process, where a process it starts (JUCE asks gsettings for the desktop's
# theme and scale) makes every audio thread of the host copy each page it writes next: a dropout. Creating
# instances, opening the editor and changing its UI scale must start none, also under a window manager, which
# sends JUCE to ask for the scale on every change.
find_program(PELLORA_OPENBOX openbox)
set(window_manager "")
if(PELLORA_OPENBOX)
    set(window_manager "${PELLORA_OPENBOX} & sleep 1;")
endif()
set(home ${CMAKE_BINARY_DIR}/process-timing-home)
add_test(NAME host_plugin_starts_no_process
    COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
            ${PELLORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
            /bin/sh -c "${window_manager} exec \"$0\" process-timing \"$1\" --seconds 1 --rescale"
            $<TARGET_FILE:pellora_host> ${PELLORA_BUNDLE_PATH})
set_tests_properties(host_plugin_starts_no_process PROPERTIES TIMEOUT 300)

# A host that destroys the window an editor is embedded in before it removes the view, as a GTK host does on
# closing or deleting a plug-in window, then deletes the instance: no X error may arise on the plug-in's own
# connection, which a GTK host's error handler would turn into an exit (EditorParentDestroyed.cpp).
find_package(X11 REQUIRED)
add_executable(editor_parent_destroyed ${CMAKE_CURRENT_LIST_DIR}/EditorParentDestroyed.cpp)
pellora_link_compiled_juce(editor_parent_destroyed pellora_hosting)
target_link_libraries(editor_parent_destroyed PRIVATE X11::X11)
add_dependencies(editor_parent_destroyed Pellora2_VST3)
set(home ${CMAKE_BINARY_DIR}/editor-window/parent-destroyed-home)
add_test(NAME editor_window_parent_destroyed_first
    COMMAND ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config
            ${PELLORA_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
            $<TARGET_FILE:editor_parent_destroyed> ${PELLORA_BUNDLE_PATH})
set_tests_properties(editor_window_parent_destroyed_first PROPERTIES TIMEOUT 300)

# Ardour (Debian's ardour package) renders mono and stereo tracks with the plug-in inserted, headless on its
# Dummy backend; its output must equal the host tool's render of the same width, and a saved session must
# restore the plug-in. Its mono strict-I/O tracks pass two channels on a mono layout (see run_ardour_test.py).
add_test(NAME ardour_host_render
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/ardour/run_ardour_test.py
            --bundle ${PELLORA_BUNDLE_PATH}
            --host-tool $<TARGET_FILE:pellora_host>
            --work ${CMAKE_BINARY_DIR}/ardour-test)
set_tests_properties(ardour_host_render PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77 PROCESSORS 2)

# The trained network's cleaning at default settings, through the host tool and the built bundle: real
# noisy speech at about 0 dB SNR, the same speech alone and the noise alone (fixtures in tests/host/fixtures,
# thresholds in quality_check.py).
add_test(NAME plugin_cleaning_quality
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/quality_check.py
            $<TARGET_FILE:pellora_host> ${PELLORA_BUNDLE_PATH})
set_tests_properties(plugin_cleaning_quality PROPERTIES TIMEOUT 300)

# The host tool against WAV headers that lie (under a memory limit) and against damaged or foreign state files.
add_test(NAME host_tool_hostile_input
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/host_tool_hostile_input.py
            $<TARGET_FILE:pellora_host> ${PELLORA_BUNDLE_PATH} ${CMAKE_BINARY_DIR}/host-tool-hostile-input)
set_tests_properties(host_tool_hostile_input PROPERTIES TIMEOUT 300)

# pluginval at its strictest, with its GUI tests, on the built bundle: once in its own order and once shuffled
# with a fixed seed (a shuffled order finds state that one test leaves for the next). pluginval is built from
# the shared tools folder beside the project, once per machine; a missing folder fails the build step loudly.
get_filename_component(PELLORA_SHARED_TOOLS ${CMAKE_SOURCE_DIR}/../shared/tools ABSOLUTE)
set(PELLORA_PLUGINVAL_BUILD_SCRIPT ${PELLORA_SHARED_TOOLS}/pluginval/build.sh
    CACHE FILEPATH "pluginval's build script (it caches the built binary and prints its path)")
set(PELLORA_PLUGINVAL_RUNNER ${CMAKE_CURRENT_LIST_DIR}/pluginval/run_pluginval.sh)
set(PELLORA_PLUGINVAL_PATH_FILE ${CMAKE_BINARY_DIR}/pluginval/binary-path.txt)

add_test(NAME pluginval_build
    COMMAND bash ${PELLORA_PLUGINVAL_RUNNER} build
            ${PELLORA_PLUGINVAL_BUILD_SCRIPT} ${PELLORA_PLUGINVAL_PATH_FILE})
# On a machine without the cached build this is the longest step (about 10 minutes on 2 cores): a high cost has
# CTest start it first, alongside the other tests.
set_tests_properties(pluginval_build PROPERTIES TIMEOUT 1800 FIXTURES_SETUP pluginval COST 10000)

foreach(order default randomised)
    set(arguments "")
    if(order STREQUAL "randomised")
        set(arguments --randomise --random-seed 0x1234)
    endif()
    add_test(NAME pluginval_strictness_10_${order}_order
        COMMAND bash ${PELLORA_PLUGINVAL_RUNNER} run ${PELLORA_PLUGINVAL_PATH_FILE} ${PELLORA_BUNDLE_PATH}
                ${CMAKE_BINARY_DIR}/pluginval/${order} ${arguments})
    set_tests_properties(pluginval_strictness_10_${order}_order PROPERTIES TIMEOUT 900 FIXTURES_REQUIRED pluginval)
endforeach()

# The runner itself: a stand-in for pluginval crashes in the host's embedded-window frame (one more run) or
# in a plug-in frame (a failure, no second run).
add_executable(stand_in_validator ${CMAKE_CURRENT_LIST_DIR}/pluginval/StandInValidator.cpp)
# unoptimised, so that each crash keeps the frame it is named for
target_compile_options(stand_in_validator PRIVATE -O0)
add_test(NAME pluginval_runner_retries_only_the_host_fault
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pluginval/test_runner.sh ${PELLORA_PLUGINVAL_RUNNER}
            $<TARGET_FILE:stand_in_validator> ${CMAKE_BINARY_DIR}/pluginval/runner-test)
set_tests_properties(pluginval_runner_retries_only_the_host_fault PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
