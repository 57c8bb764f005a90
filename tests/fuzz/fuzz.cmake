# libFuzzer targets, built with clang's -fsanitize=fuzzer,address and run by CTest for a bounded time.
#
# Include this file from the main build. Built with clang, the targets are added directly; with any other
# compiler they are built in a sub-build under ${CMAKE_BINARY_DIR}/fuzz with clang++ (Debian packages
# clang and libclang-rt-14-dev; the latter holds libFuzzer). Each run takes at most
# KELMOR_FUZZ_SECONDS (10 by default, so that all of them together stay within about three minutes;
# bench/fuzz_all.sh runs them longer); new inputs go to a corpus folder in the build tree, never to the
# seeds kept in tests/fuzz/corpus.

set(KELMOR_FUZZ_SECONDS 10 CACHE STRING "How long each fuzz target runs under CTest")
set(KELMOR_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(KELMOR_FUZZ_SOURCE_ROOT ${KELMOR_FUZZ_DIR}/../.. ABSOLUTE)

# name -> the sources it compiles besides its own file. Add new targets here.
set(KELMOR_FUZZ_TARGETS http_request discovered_tv mdns hub_stream hub_message channel_codec json_records wav_header preferences http_connection http_answer pairing_record)
set(KELMOR_FUZZ_SOURCES_http_request
    platform/http/http_request_parser.cpp platform/http/http_request.cpp platform/http/http_body_reader.cpp
    platform/http/http_router.cpp platform/http/http_response.cpp)
set(KELMOR_FUZZ_SOURCES_discovered_tv
    app/model/discovered_tv.cpp app/model/lan_address.cpp platform/log/log.cpp)
set(KELMOR_FUZZ_SOURCES_mdns platform/mdns/mdns_codec.cpp)
set(KELMOR_FUZZ_SOURCES_hub_stream
    platform/signalr/hub_frame_reader.cpp platform/signalr/server_sent_event_parser.cpp)
set(KELMOR_FUZZ_SOURCES_hub_message
    platform/signalr/hub_protocol.cpp platform/signalr/hub_negotiation.cpp)
set(KELMOR_FUZZ_SOURCES_channel_codec
    platform/channel/standard_message_codec.cpp platform/channel/standard_method_codec.cpp
    platform/channel/channel_value.cpp)
set(KELMOR_FUZZ_SOURCES_json_records
    app/providers/settings_state.cpp app/providers/order.cpp app/model/paired_remote_info.cpp
    app/data/app_language.cpp platform/json/ordered_json.cpp platform/json/ordered_json_array.cpp
    platform/log/log.cpp)
set(KELMOR_FUZZ_SOURCES_wav_header app/live_audio_player/wav_stream_format.cpp)
set(KELMOR_FUZZ_SOURCES_preferences
    platform/prefs/preferences.cpp platform/prefs/coalescing_writer.cpp platform/files/durable_file_common.cpp
    platform/files/durable_file_posix.cpp)
set(KELMOR_FUZZ_SOURCES_http_connection
    platform/http/http_server.cpp platform/http/http_connection.cpp platform/http/http_request_parser.cpp
    platform/http/http_request.cpp platform/http/http_body_reader.cpp platform/http/http_router.cpp
    platform/http/http_response.cpp platform/net/socket_calls_posix.cpp platform/log/error_boundary.cpp
    platform/log/log.cpp)
set(KELMOR_FUZZ_SOURCES_http_answer platform/http/http_answer_reader.cpp)
set(KELMOR_FUZZ_SOURCES_pairing_record
    app/model/pairing_record.cpp app/model/tv_auth_state.cpp platform/json/ordered_json.cpp
    platform/json/ordered_json_array.cpp)
# Targets whose sources hold Qt objects, so moc runs for them.
set(KELMOR_FUZZ_MOC http_connection)
# Libraries a target needs besides Qt Core and Network.
set(KELMOR_FUZZ_LIBRARIES_wav_header Qt6::Multimedia)

function(kelmor_fuzz_test name binary)
    set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME fuzz_${name}
             COMMAND ${binary} -max_total_time=${KELMOR_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
                     -artifact_prefix=${work}/ ${work} ${KELMOR_FUZZ_DIR}/corpus/${name})
    set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 600)
endfunction()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    foreach(name ${KELMOR_FUZZ_TARGETS})
        set(sources ${KELMOR_FUZZ_DIR}/${name}_fuzzer.cpp)
        foreach(source ${KELMOR_FUZZ_SOURCES_${name}})
            list(APPEND sources ${KELMOR_FUZZ_SOURCE_ROOT}/${source})
        endforeach()
        add_executable(fuzz_${name} ${sources})
        if(name IN_LIST KELMOR_FUZZ_MOC)
            set_target_properties(fuzz_${name} PROPERTIES AUTOMOC ON)
        else()
            set_target_properties(fuzz_${name} PROPERTIES AUTOMOC OFF)
        endif()
        # The library sources are compiled straight in: their export macros stay empty.
        target_include_directories(fuzz_${name} PRIVATE ${KELMOR_FUZZ_SOURCE_ROOT} ${KELMOR_EXPORTS_DIR})
        target_compile_definitions(fuzz_${name} PRIVATE KELMOR_PLATFORM_STATIC_DEFINE KELMOR_APP_STATIC_DEFINE)
        target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address -fno-omit-frame-pointer)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address)
        target_link_libraries(fuzz_${name} PRIVATE Qt6::Core Qt6::Network QCoro6::Core Boost::headers
                                                    ${KELMOR_FUZZ_LIBRARIES_${name}})
        if(NOT KELMOR_FUZZ_SUBBUILD)
            kelmor_fuzz_test(${name} $<TARGET_FILE:fuzz_${name}>)
        endif()
    endforeach()
else()
    find_program(KELMOR_CLANGXX NAMES clang++ clang++-14 REQUIRED)
    include(ExternalProject)
    ExternalProject_Add(kelmor_fuzzers
        SOURCE_DIR ${KELMOR_FUZZ_DIR}
        BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz
        CMAKE_GENERATOR ${CMAKE_GENERATOR}
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${KELMOR_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                   -DKELMOR_EXPORTS_DIR=${KELMOR_EXPORTS_DIR}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON)
    foreach(name ${KELMOR_FUZZ_TARGETS})
        kelmor_fuzz_test(${name} ${CMAKE_BINARY_DIR}/fuzz/fuzz_${name})
    endforeach()
endif()
