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

# The TV's web remote in headless Chromium and Firefox ESR, driven by puppeteer-core, against the real
# kelmor_tv_app in a network namespace of its own. Needs Debian's chromium (firefox-esr too, else only
# Chromium runs) and `npm ci` in tests/node (scripts/setup.sh --test).
find_program(KELMOR_CHROMIUM chromium)
find_program(KELMOR_FIREFOX firefox-esr)
if(KELMOR_NODE AND KELMOR_CHROMIUM AND TARGET kelmor_tv_app
   AND EXISTS ${CMAKE_SOURCE_DIR}/tests/node/node_modules/puppeteer-core)
    add_test(NAME web_remote_browser
        COMMAND ${CMAKE_SOURCE_DIR}/tests/node/in_own_netns.sh ${KELMOR_NODE}
                ${CMAKE_SOURCE_DIR}/tests/node/web_remote_browser.mjs $<TARGET_FILE:kelmor_tv_app>
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/node)
    if(KELMOR_FIREFOX)
        set(web_remote_engines "KELMOR_FIREFOX=${KELMOR_FIREFOX};KELMOR_WEB_REMOTE_ENGINES=chrome,firefox")
    else()
        message(WARNING "web_remote_browser runs in Chromium alone: firefox-esr missing (run scripts/setup.sh --test)")
        set(web_remote_engines "KELMOR_WEB_REMOTE_ENGINES=chrome")
    endif()
    set_tests_properties(web_remote_browser PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
        ENVIRONMENT "KELMOR_CHROMIUM=${KELMOR_CHROMIUM};${web_remote_engines}")
else()
    message(WARNING "web_remote_browser skipped: node, chromium or tests/node/node_modules missing (run scripts/setup.sh --test)")
endif()

# The web remote's own modules (settings push, the browser's name, forgetting the token) under Node's
# test runner with mock timers; needs nothing but node.
if(KELMOR_NODE)
    add_test(NAME web_remote_modules
        COMMAND ${KELMOR_NODE} --disable-warning=ExperimentalWarning ${CMAKE_SOURCE_DIR}/tests/node/web_remote_modules.mjs
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/node)
    set_tests_properties(web_remote_modules PROPERTIES TIMEOUT 60)
endif()
