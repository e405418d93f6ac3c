# The whole-program tests run tresk against the real tresk-service, publishing with treskctl.
add_dependencies(${name} tresk)
target_link_libraries(${name} PRIVATE tresk_test_service_harness)
