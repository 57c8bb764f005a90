# The TV server tests run the POS simulator in-process as the hub peer.
target_link_libraries(test_control PRIVATE pos_sim_core)
