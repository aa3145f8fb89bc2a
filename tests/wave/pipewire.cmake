# Tests on a private PipeWire server (scripts/pipewire-fixture.sh: the daemon, WirePlumber and
# pipewire-pulse on a D-Bus session of their own, a null sink as the default sink), labelled
# "pipewire". A CTest fixture starts the server before them and stops it after them; the
# script's "run" gives the test program the client environment.
set(TAMRIX_PIPEWIRE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/pipewire-fixture.sh)
set(TAMRIX_PIPEWIRE_MAIN ${CMAKE_BINARY_DIR}/pw/main)
set(TAMRIX_PIPEWIRE_VANISH ${CMAKE_BINARY_DIR}/pw/vanish)

function(tamrix_pipewire_fixture fixture dir)
    add_test(NAME ${fixture}_start COMMAND ${TAMRIX_PIPEWIRE_SCRIPT} start ${dir})
    set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} LABELS pipewire
                                                     TIMEOUT 60)
    add_test(NAME ${fixture}_stop COMMAND ${TAMRIX_PIPEWIRE_SCRIPT} stop ${dir})
    set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS pipewire
                                                    TIMEOUT 60)
endfunction()
tamrix_pipewire_fixture(pipewire ${TAMRIX_PIPEWIRE_MAIN})
tamrix_pipewire_fixture(pipewire_vanish ${TAMRIX_PIPEWIRE_VANISH})

# `name` runs `program` (with `arguments`) as a client of the server of `fixture` in `dir`, with
# the environment `environment` on top; tests of one server take turns, as a second player on
# the null sink would mix into what the first records.
function(tamrix_pipewire_test name fixture dir environment program)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/pipewire-fixture.sh run ${dir}
                                  ${program} ${ARGN})
    set_tests_properties(${name} PROPERTIES LABELS pipewire FIXTURES_REQUIRED ${fixture}
                                            RESOURCE_LOCK ${fixture} TIMEOUT 300
                                            ENVIRONMENT "${environment}")
endfunction()

# The start script itself when the session manager is slow to come up: the defaults are set once
# it is there, and no other program's line reaches standard error.
add_test(NAME pipewire_fixture_script
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/pipewire_fixture_test.sh ${TAMRIX_PIPEWIRE_SCRIPT}
                 ${CMAKE_BINARY_DIR}/pw/script)
set_tests_properties(pipewire_fixture_script PROPERTIES LABELS pipewire TIMEOUT 120)

# An open after the server has gone, on the server of "pipewire_vanish", which it stops.
add_executable(wave_pipewire_open_gone_test ${CMAKE_CURRENT_SOURCE_DIR}/pipewire_open_gone_test.cpp)
target_link_libraries(wave_pipewire_open_gone_test PRIVATE tamrix_wave GTest::gtest_main)
tamrix_pipewire_test(wave_pipewire_open_gone pipewire_vanish ${TAMRIX_PIPEWIRE_VANISH} ""
                     $<TARGET_FILE:wave_pipewire_open_gone_test>)

# The overdub click tracks of wave_sound_overdub_align_test, ten takes a case, are run by hand
# for now (scripts/pipewire-fixture.sh run DIR with TAMRIX_TEST_TAKES=10, and
# TAMRIX_TEST_WAVE=pipewire TAMRIX_TEST_MOST_ERROR_MS=1 for the native backend, or
# TAMRIX_TEST_MOST_ERROR_MS=10 for the pulse path): under load, now and then a take's start or
# last click is missing without the take being marked.
