# The official SignalR JavaScript client against kelmor_pos_sim; the script starts the simulator itself on a
# free loopback port. Needs `npm ci` in tests/node (scripts/setup.sh --test).
find_program(KELMOR_NODE node)
if(KELMOR_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/tests/node/node_modules/@microsoft/signalr)
    add_test(NAME signalr_official_client
        COMMAND ${KELMOR_NODE} ${CMAKE_SOURCE_DIR}/tests/node/signalr_official_client.mjs $<TARGET_FILE:kelmor_pos_sim>
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/node)
    set_tests_properties(signalr_official_client PROPERTIES TIMEOUT 180)
else()
    message(WARNING "signalr_official_client skipped: node or tests/node/node_modules missing (run scripts/setup.sh --test)")
endif()
