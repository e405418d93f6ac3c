include(${CMAKE_CURRENT_LIST_DIR}/../service/peers/peers.cmake)
target_link_libraries(${name} PRIVATE tresk_test_service_peers)
