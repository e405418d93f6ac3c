# The service tests run the built tresk-service and treskctl, and the updater's own SOAP
# client with the program-folder helpers of the service client's tests.
add_dependencies(${name} tresk-service treskctl)
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service/ServiceTestSupport.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service)
target_link_libraries(${name} PRIVATE tresk_store)
target_compile_definitions(${name} PRIVATE
  TRESK_SERVICE_PATH="$<TARGET_FILE:tresk-service>"
  TRESKCTL_PATH="$<TARGET_FILE:treskctl>")
