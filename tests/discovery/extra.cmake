# The multicast exchange test starts the real simulator inside a network namespace.
if(TARGET kelmor_pos_sim)
    add_dependencies(test_discovery kelmor_pos_sim)
endif()
