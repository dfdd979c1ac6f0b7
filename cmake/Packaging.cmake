# The project's own Debian package, made with `cpack -G DEB` in the folder of
# the "package" preset, whose programs carry a real build number: the recorder, the uploader service with its systemd units,
# folders and group, the movie-writer library and the help document. The
# development server and the test tools stay out of it.
install(TARGETS halvorn-tavrin-uploader RUNTIME DESTINATION lib/halvorn-recorder)
install(FILES
  packaging/systemd/halvorn-tavrin-uploader.service
  packaging/systemd/halvorn-tavrin-uploader.socket
  packaging/systemd/halvorn-tavrin-uploader.path
  DESTINATION lib/systemd/system)
install(FILES packaging/systemd/tmpfiles.d/halvorn-recorder.conf DESTINATION lib/tmpfiles.d)
install(FILES packaging/systemd/sysusers.d/halvorn-recorder.conf DESTINATION lib/sysusers.d)
install(FILES packaging/mime/vorlesk-tavrin.xml DESTINATION share/mime/packages)
# The default service configuration; the package's set-up copies it into the
# Controller folder once, so an administrator's changes survive updates.
install(FILES packaging/Uploader.plist DESTINATION share/halvorn-recorder)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvorn-tavrin)
set(CPACK_PACKAGE_VENDOR Halvorn)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Halvorn Tavrin lecture recorder and its uploader service")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Halvorn Tavrin developers <tavrin@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run by the programs rather than linked: unpacking updates, opening files
# and addresses, the service's socket activation.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unzip, xdg-utils, file, systemd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  "${CMAKE_SOURCE_DIR}/packaging/debian/postinst;${CMAKE_SOURCE_DIR}/packaging/debian/prerm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

# Built from the whole tree, so it runs once everything is built.
add_test(NAME debian_package
  COMMAND ${CMAKE_SOURCE_DIR}/packaging/debian/check-package ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(debian_package PROPERTIES LABELS unit)
