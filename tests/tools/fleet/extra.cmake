# Every run of these cases starts a PostgreSQL server of its own: they stay one entry.
set(coarse_cases "FleetOnPostgres.*")
target_sources(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service/ServiceTestSupport.cpp)
target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/service)
target_link_libraries(${name} PRIVATE tresk_test_service_harness tresk_service)
