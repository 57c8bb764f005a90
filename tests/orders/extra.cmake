# The hub connection tests run the POS simulator in-process as their peer.
target_link_libraries(test_orders PRIVATE pos_sim_core)
