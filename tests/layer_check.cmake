# Run by ctest: two one-line sources compiled with the include root the platform library
# builds with. A platform header must be found; a core header must not be.
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/sees_platform.cpp "#include \"platform/Paths.h\"\n")
file(WRITE ${WORK}/sees_core.cpp "#include \"core/common/u_Utility.h\"\n")
set(flags -std=c++20 -fsyntax-only)
foreach(root ${ROOTS})
  list(APPEND flags -I${root})
endforeach()

execute_process(COMMAND ${CXX} ${flags} ${WORK}/sees_platform.cpp
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "platform does not see its own headers:\n${err}")
endif()

execute_process(COMMAND ${CXX} ${flags} ${WORK}/sees_core.cpp
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "core/common/u_Utility.h: No such file")
  message(FATAL_ERROR "platform sees the core headers:\n${err}")
endif()
