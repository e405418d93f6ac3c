# Debian packages (cpack -G DEB in a build folder):
#   tresk          the updater, for copying into the suite's program folder, and treskctl
#   tresk-service  the update service, run by systemd as its own user
# The updater works on the folder it lies in, so it is not put on the PATH.
install(TARGETS tresk RUNTIME DESTINATION lib/tresk COMPONENT updater)
install(TARGETS treskctl RUNTIME DESTINATION bin COMPONENT updater)
install(FILES README.md DESTINATION share/doc/tresk COMPONENT updater)

install(TARGETS tresk-service RUNTIME DESTINATION bin COMPONENT service)
install(FILES packaging/debian/tresk-service.service DESTINATION lib/systemd/system
  COMPONENT service)
install(FILES README.md DESTINATION share/doc/tresk-service COMPONENT service)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tresk)
set(CPACK_PACKAGE_VENDOR "Tresk")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL updater service)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tresk maintainers <tresk@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_UPDATER_PACKAGE_NAME tresk)
set(CPACK_COMPONENT_UPDATER_DESCRIPTION
  "Keeps the installed office suite up to date\nCopy /usr/lib/tresk/tresk into the suite's program folder and start it from\nthe suite or a login script. treskctl is the support tool: content hashes,\ndefinitions, folder locks, service calls and publishing releases.")
# The file databases are SQLite files opened through the SQLite3 ODBC driver.
set(CPACK_DEBIAN_UPDATER_PACKAGE_RECOMMENDS "libsqliteodbc")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME tresk-service)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
  "Update service for Tresk installations\nAnswers the updaters' SOAP calls from a release store in /var/lib/tresk-service\nand serves its files; runs under systemd as the user tresk-service.")
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "passwd")
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
