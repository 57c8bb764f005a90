target_link_libraries(test_${area} PRIVATE sound_tap_scripted sound_tap_plugin PkgConfig::PULSE)
target_sources(test_${area} PRIVATE ${CMAKE_SOURCE_DIR}/tests/audio/sink_recorder.cpp
    ${CMAKE_SOURCE_DIR}/tests/audio/tone_player.cpp)
