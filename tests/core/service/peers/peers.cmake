# The real peers of the service tests, shared with the treskctl tests: a gSOAP server
# generated at build time from the service's contract, and a tinyproxy runner.
if(NOT TARGET tresk_test_service_peers)
  pkg_check_modules(GSOAPPP REQUIRED IMPORTED_TARGET gsoap++)
  find_program(TRESK_SOAPCPP2 soapcpp2 REQUIRED)
  set(peers ${CMAKE_CURRENT_LIST_DIR})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/service_peers)
  set(generated_files
    ${generated}/soapC.cpp ${generated}/soapServer.cpp ${generated}/soapH.h
    ${generated}/soapStub.h ${generated}/ITreskWebservice.nsmap)
  add_custom_command(
    OUTPUT ${generated_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${generated}
    COMMAND ${TRESK_SOAPCPP2} -S -L -x -w -d ${generated} ${peers}/tresk_service.gsoap
    DEPENDS ${peers}/tresk_service.gsoap
    COMMENT "Generating the gSOAP test server"
    VERBATIM)
  # The generated headers are listed so that they exist before TestSoapServer.cpp compiles.
  add_library(tresk_test_service_peers STATIC
    ${peers}/TestSoapServer.cpp ${peers}/TinyProxy.cpp ${generated_files})
  # Generated code is not ours to keep free of warnings.
  set_source_files_properties(${generated}/soapC.cpp ${generated}/soapServer.cpp
    PROPERTIES COMPILE_OPTIONS "-w")
  target_include_directories(tresk_test_service_peers PUBLIC ${peers})
  target_include_directories(tresk_test_service_peers SYSTEM PRIVATE ${generated})
  target_link_libraries(tresk_test_service_peers PUBLIC tresk_test_support PkgConfig::GSOAPPP)
endif()
