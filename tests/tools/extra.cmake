target_link_libraries(${name} PRIVATE tresk_test_soap_server)
add_dependencies(${name} treskctl)
target_compile_definitions(${name} PRIVATE TRESKCTL_PATH="$<TARGET_FILE:treskctl>")
