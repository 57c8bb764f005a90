# The wake lock itself comes with platform_media through the app library (one copy); the test talks to D-Bus
# and X itself.
target_link_libraries(test_${area} PRIVATE PkgConfig::X11_SAVER Qt6::DBus)
