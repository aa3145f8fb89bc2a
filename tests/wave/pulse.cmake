# Tests on a real sound server, labelled "sound". Each runs as a client of a private PulseAudio
# server (scripts/pulse-fixture.sh) that a CTest fixture starts before and stops after them;
# the script's "run" sets the client environment (server socket, ALSA configuration, no
# autospawn) for the test program.
set(TAMRIX_PULSE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/pulse-fixture.sh)

add_library(tamrix_sound_support STATIC ${CMAKE_CURRENT_SOURCE_DIR}/sound_support.cpp)
target_include_directories(tamrix_sound_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

# A server of its own for fixture `fixture`, in a folder under the build tree (kept short: the
# socket path inside must fit a unix socket address).
function(tamrix_pulse_fixture fixture dir)
    add_test(NAME ${fixture}_start COMMAND ${TAMRIX_PULSE_SCRIPT} start ${dir})
    # Two servers starting at the same moment can make one of them give up at once; the starts and
    # stops of the private servers therefore take turns.
    set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} LABELS sound
                                                     RESOURCE_LOCK pulse_server_control)
    add_test(NAME ${fixture}_stop COMMAND ${TAMRIX_PULSE_SCRIPT} stop ${dir})
    set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS sound
                                                    RESOURCE_LOCK pulse_server_control)
endfunction()

# One CTest test per program. Tests of one server take turns: a second player on the same null
# sink would mix into what the first one records.
function(tamrix_sound_test name fixture dir)
    add_executable(wave_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
    target_link_libraries(wave_${name} PRIVATE tamrix_wave tamrix_sound_support GTest::gtest_main)
    add_test(NAME wave_${name} COMMAND ${TAMRIX_PULSE_SCRIPT} run ${dir} $<TARGET_FILE:wave_${name}>)
    set_tests_properties(wave_${name} PROPERTIES LABELS sound FIXTURES_REQUIRED ${fixture}
                                                 RESOURCE_LOCK ${fixture} TIMEOUT 120)
endfunction()

set(TAMRIX_PULSE_MAIN ${CMAKE_BINARY_DIR}/pulse/main)
set(TAMRIX_PULSE_VANISH ${CMAKE_BINARY_DIR}/pulse/vanish)
tamrix_pulse_fixture(pulse ${TAMRIX_PULSE_MAIN})
tamrix_pulse_fixture(pulse_vanish ${TAMRIX_PULSE_VANISH})
tamrix_sound_test(sound_portaudio_test pulse ${TAMRIX_PULSE_MAIN})
tamrix_sound_test(sound_loopback_test pulse ${TAMRIX_PULSE_MAIN})
# Gaps in the sound are what it looks for: other tests running meanwhile make the machine late.
set_tests_properties(wave_sound_loopback_test PROPERTIES RUN_SERIAL TRUE)
tamrix_sound_test(sound_vanish_test pulse_vanish ${TAMRIX_PULSE_VANISH})
# The engine's playback on the server, recorded by parecord from the null sink's monitor.
tamrix_sound_test(sound_playback_end_test pulse ${TAMRIX_PULSE_MAIN})
target_link_libraries(wave_sound_playback_end_test PRIVATE tamrix_engine)
target_include_directories(wave_sound_playback_end_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)

# Overdubs on the server: the take lines up with what was played.
tamrix_sound_test(sound_overdub_align_test pulse ${TAMRIX_PULSE_MAIN})
target_link_libraries(wave_sound_overdub_align_test PRIVATE tamrix_engine)
target_include_directories(wave_sound_overdub_align_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/engine)
set_tests_properties(wave_sound_overdub_align_test PROPERTIES RUN_SERIAL TRUE)

# The start script itself, on a machine slow to start a server: it waits for a child that is slow
# to become the server, retries a failed start once showing its log, and lets simultaneous starts
# take turns.
add_test(NAME pulse_fixture_script
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/pulse_fixture_test.sh ${TAMRIX_PULSE_SCRIPT}
                 ${CMAKE_BINARY_DIR}/pulse/script)
set_tests_properties(pulse_fixture_script PROPERTIES LABELS sound TIMEOUT 120)
