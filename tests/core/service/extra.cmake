include(${CMAKE_CURRENT_LIST_DIR}/peers/peers.cmake)
target_link_libraries(${name} PRIVATE tresk_test_service_peers)
