target_link_libraries(${name} PRIVATE tresk_test_soap_server)
