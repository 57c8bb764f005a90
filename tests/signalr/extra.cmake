target_link_libraries(test_signalr PRIVATE pos_sim_core)
# One test runs the simulator as its own process.
add_dependencies(test_signalr kelmor_pos_sim)
