# cmake --install and the Debian package (cpack -G DEB).
install(TARGETS lx_velora lx_corvane lx_bbsgen lx_console RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/man/lx_velora.1 docs/man/lx_corvane.1 docs/man/lx_bbsgen.1 docs/man/lx_console.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} PATTERN man EXCLUDE)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(CPACK_PACKAGE_NAME "lx-door")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "LX door maintainers <lx-door@localhost>")
# The package installs where this build was configured to (--help names the
# guide there): configure with -DCMAKE_INSTALL_PREFIX=/usr for the package.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
# The libraries the programs link (ncursesw, libtelnet, libstdc++) found by
# dpkg-shlibdeps, so apt pulls them in on a fresh machine.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The long description below the summary line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "lx_velora and lx_corvane list a Velora or Corvane BBS's file lists newest first "
       "for one caller on one node, on an emulated PC whose serial ports lead to sockets, "
       "pipes, ptys or serial devices. lx_bbsgen builds BBS trees; lx_console attaches to "
       "a running node.")
include(CPack)
