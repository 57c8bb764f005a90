target_link_libraries(test_${area} PRIVATE kelmor_host)
add_dependencies(test_${area} kelmor_tv_app)
target_compile_definitions(test_${area} PRIVATE KELMOR_TV_APP_PATH="$<TARGET_FILE:kelmor_tv_app>")
