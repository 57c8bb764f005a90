# The TV server tests start the POS simulator as their hub peer.
if(TARGET kelmor_pos_sim)
    add_dependencies(test_control kelmor_pos_sim)
endif()
