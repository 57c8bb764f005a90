target_link_libraries(test_${area} PRIVATE PkgConfig::X11_SAVER Qt6::DBus)
