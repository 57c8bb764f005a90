target_link_libraries(test_${area} PRIVATE platform_display PkgConfig::X11_SAVER Qt6::DBus)
