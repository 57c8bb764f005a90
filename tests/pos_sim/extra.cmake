target_link_libraries(test_pos_sim PRIVATE pos_sim_core)
# The simulator and the platform core load no widget, GUI, multimedia or sound-server library.
if(NOT WIN32)
    add_test(NAME pos_sim_headless COMMAND ${CMAKE_CURRENT_LIST_DIR}/headless_links.sh
             $<TARGET_FILE:kelmor_pos_sim> $<TARGET_FILE:platform>)
endif()
