target_link_libraries(test_${area} PRIVATE sound_tap_scripted)
