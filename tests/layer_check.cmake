# Run by ctest: two one-line sources compiled with the include roots a layer builds with.
# SEEN, a header of the layer, must be found; UNSEEN, a header of a layer above it, must
# not. Without them: the platform layer and a core header.
if(NOT SEEN)
  set(SEEN platform/Paths.h)
  set(UNSEEN core/common/u_Utility.h)
endif()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/sees_own.cpp "#include \"${SEEN}\"\n")
file(WRITE ${WORK}/sees_above.cpp "#include \"${UNSEEN}\"\n")
set(flags -std=c++20 -fsyntax-only)
foreach(root ${ROOTS})
  list(APPEND flags -I${root})
endforeach()

execute_process(COMMAND ${CXX} ${flags} ${WORK}/sees_own.cpp
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the layer does not see its own header ${SEEN}:\n${err}")
endif()

execute_process(COMMAND ${CXX} ${flags} ${WORK}/sees_above.cpp
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "${UNSEEN}: No such file")
  message(FATAL_ERROR "the layer sees ${UNSEEN} of a layer above it:\n${err}")
endif()
