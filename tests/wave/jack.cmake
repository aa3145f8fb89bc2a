# Tests through a JACK server, labelled "jack": a private jackd with the dummy driver
# (scripts/jack-fixture.sh), started by a CTest fixture before them and stopped after them, under
# a server name of its own for this build tree. The script's "run" points the client at it.
set(TAMRIX_JACK_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/jack-fixture.sh)
set(TAMRIX_JACK_DIR ${CMAKE_BINARY_DIR}/jack)

add_test(NAME jack_start COMMAND ${TAMRIX_JACK_SCRIPT} start ${TAMRIX_JACK_DIR})
set_tests_properties(jack_start PROPERTIES FIXTURES_SETUP jack LABELS jack TIMEOUT 60)
add_test(NAME jack_stop COMMAND ${TAMRIX_JACK_SCRIPT} stop ${TAMRIX_JACK_DIR})
set_tests_properties(jack_stop PROPERTIES FIXTURES_CLEANUP jack LABELS jack TIMEOUT 60)
