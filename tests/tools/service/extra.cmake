# The service tests run the built tresk-service and treskctl, and the updater's own SOAP
# client with the program-folder helpers of the service client's tests.
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service/ServiceTestSupport.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service)
target_link_libraries(${name} PRIVATE tresk_test_service_harness)
# The service's own parts, tested alone.
target_link_libraries(${name} PRIVATE tresk_service)
