# Shared libraries with and without the self-registration entry points, built for the
# registration tests; the test finds them in TRESK_COMREG_SERVERS.
foreach(variant OK FAILS REGISTER_ONLY NONE)
  string(TOLOWER ${variant} lower)
  add_library(comreg_server_${lower} MODULE ${dir}/servers/server.cpp)
  target_compile_definitions(comreg_server_${lower} PRIVATE SERVER_${variant})
  set_target_properties(comreg_server_${lower} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/comreg_servers PREFIX "")
  add_dependencies(${name} comreg_server_${lower})
endforeach()
target_compile_definitions(${name} PRIVATE
  TRESK_COMREG_SERVERS="${CMAKE_CURRENT_BINARY_DIR}/comreg_servers")
