# What a Windows site gets: a zip of tresk.exe and treskctl.exe (static, they need nothing
# beside them) and an NSIS installer that puts both into the suite's program folder.
find_program(TRESK_MAKENSIS makensis REQUIRED)
set(TRESK_WINDOWS_PACKAGES ${PROJECT_BINARY_DIR}/packages)
set(TRESK_INSTALLER ${TRESK_WINDOWS_PACKAGES}/tresk-${PROJECT_VERSION}-setup.exe)
set(TRESK_WINDOWS_ZIP ${TRESK_WINDOWS_PACKAGES}/tresk-${PROJECT_VERSION}-windows.zip)
add_custom_command(OUTPUT ${TRESK_INSTALLER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TRESK_WINDOWS_PACKAGES}
  COMMAND ${TRESK_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION}
    -DSOURCE=$<TARGET_FILE_DIR:tresk> -DOUTFILE=${TRESK_INSTALLER}
    ${PROJECT_SOURCE_DIR}/packaging/windows/tresk.nsi
  DEPENDS tresk treskctl ${PROJECT_SOURCE_DIR}/packaging/windows/tresk.nsi
  COMMENT "Making the Windows installer"
  VERBATIM)
add_custom_command(OUTPUT ${TRESK_WINDOWS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TRESK_WINDOWS_PACKAGES}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TRESK_WINDOWS_ZIP} --format=zip tresk.exe treskctl.exe
  WORKING_DIRECTORY $<TARGET_FILE_DIR:tresk>
  DEPENDS tresk treskctl
  COMMENT "Making the Windows zip"
  VERBATIM)
add_custom_target(tresk_windows_packages ALL DEPENDS ${TRESK_INSTALLER} ${TRESK_WINDOWS_ZIP})
