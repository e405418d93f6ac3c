# The whole-program tests run tresk against the real tresk-service, publishing with treskctl.
add_dependencies(${name} tresk tresk-service treskctl)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/service/ServiceHarness.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tools/service)
target_link_libraries(${name} PRIVATE tresk_store)
target_compile_definitions(${name} PRIVATE
  TRESK_SERVICE_PATH="$<TARGET_FILE:tresk-service>"
  TRESKCTL_PATH="$<TARGET_FILE:treskctl>")
