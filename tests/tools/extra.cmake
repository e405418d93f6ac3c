include(${CMAKE_CURRENT_SOURCE_DIR}/core/service/peers/peers.cmake)
target_link_libraries(${name} PRIVATE tresk_test_service_peers)
add_dependencies(${name} treskctl)
target_compile_definitions(${name} PRIVATE TRESKCTL_PATH="$<TARGET_FILE:treskctl>")
