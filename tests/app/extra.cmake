# The whole-program tests run tresk against the real tresk-service, publishing with treskctl.
add_dependencies(${name} tresk)
target_link_libraries(${name} PRIVATE tresk_test_service_harness)
# A suite program named as the product runs during this case: every other session on the
# machine would find the product running and wait, so it runs alone.
set(serial_cases "WindowProgramTest.ASignalEndsTheSessionWhileItAsksAQuestion")
