# Debian packages (cpack -G DEB in a build folder):
#   tresk          the updater, for copying into the suite's program folder
#   treskctl       the support tool, which publishes releases too: without a GUI stack,
#                  so that an update server gets it with tresk-service alone
#   tresk-service  the update service, run by systemd as its own user
# The updater works on the folder it lies in, so it is not put on the PATH.
set(TRESK_PACKAGE_FILES ${PROJECT_BINARY_DIR}/packaging)

# What Debian asks of every package: a copyright file and a compressed changelog in its
# documentation folder, compressed manual pages; compressed without names and times, so
# that a rebuild gives the same bytes.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
  ${TRESK_PACKAGE_FILES}/changelog @ONLY)
set(TRESK_MAN_PAGES tresk.1 treskctl.1 tresk-service.8)
set(TRESK_COMPRESSED ${TRESK_PACKAGE_FILES}/changelog.gz)
foreach(page ${TRESK_MAN_PAGES})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${TRESK_PACKAGE_FILES}/${page} @ONLY)
  list(APPEND TRESK_COMPRESSED ${TRESK_PACKAGE_FILES}/${page}.gz)
endforeach()
foreach(compressed ${TRESK_COMPRESSED})
  string(REGEX REPLACE "[.]gz$" "" plain ${compressed})
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh ${plain} ${compressed}
    DEPENDS ${plain}
    VERBATIM)
endforeach()
add_custom_target(tresk_package_files ALL DEPENDS ${TRESK_COMPRESSED})

foreach(component_package updater:tresk tools:treskctl service:tresk-service)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES README.md packaging/debian/copyright ${TRESK_PACKAGE_FILES}/changelog.gz
    DESTINATION share/doc/${package} COMPONENT ${component})
endforeach()

install(TARGETS tresk RUNTIME DESTINATION lib/tresk COMPONENT updater)
install(FILES ${TRESK_PACKAGE_FILES}/tresk.1.gz DESTINATION share/man/man1 COMPONENT updater)

install(TARGETS treskctl RUNTIME DESTINATION bin COMPONENT tools)
install(FILES ${TRESK_PACKAGE_FILES}/treskctl.1.gz DESTINATION share/man/man1 COMPONENT tools)

install(TARGETS tresk-service RUNTIME DESTINATION bin COMPONENT service)
install(FILES packaging/debian/tresk-service.service DESTINATION lib/systemd/system
  COMPONENT service)
install(FILES ${TRESK_PACKAGE_FILES}/tresk-service.8.gz DESTINATION share/man/man8
  COMPONENT service)
# A template: in force only once a site copies it into the store.
install(FILES packaging/debian/licences.txt DESTINATION share/tresk-service COMPONENT service)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tresk)
set(CPACK_PACKAGE_VENDOR "Tresk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL updater tools service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tresk maintainers <maintainers@tresk.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debug information stays in the build folder.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME tresk)
set(CPACK_COMPONENT_UPDATER_DESCRIPTION
  "Keeps the installed office suite up to date\nCopy /usr/lib/tresk/tresk into the suite's program folder and start it from\nthe suite or a login script.")
# The file databases are SQLite files opened through the SQLite3 ODBC driver.
set(CPACK_DEBIAN_UPDATER_PACKAGE_DEPENDS "treskctl (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_UPDATER_PACKAGE_RECOMMENDS "libsqliteodbc")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME treskctl)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
  "Support tool of the Tresk updater and its update service\ntreskctl computes content hashes, reads definitions, shows and releases folder\nlocks, calls the update service and publishes releases into its store.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tresk-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Update service for Tresk installations\nAnswers the updaters' SOAP calls from a release store in /var/lib/tresk-service\nand serves its files; runs under systemd as the user tresk-service.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "passwd, treskctl (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
