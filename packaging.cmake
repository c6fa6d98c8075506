# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it. The installer's host program is installed as plv3-install (the
# name it is linked under) so that it does not shadow the system's install(1);
# the build folder has it as install/install too.
install(TARGETS install_exe skincomp krmpack mkmedium RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(PLV3_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/plv3-install)
install(FILES README.md NOTICE DESTINATION ${PLV3_DOCDIR})
install(FILES skincomp/README.md DESTINATION ${PLV3_DOCDIR}/skincomp)
install(FILES skincomp/examples/example.txt skincomp/examples/example.skn DESTINATION ${PLV3_DOCDIR}/skincomp/examples)

set(PLV3_CONTACT "PLV3 installer maintainers <plv3-install@example.org>"
    CACHE STRING "The package's contact (its Maintainer field)")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plv3-install)
set(CPACK_PACKAGE_CONTACT ${PLV3_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PLV3 graphical DOS installer on an emulated PC, with its tools")
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "The PLV3 installation program, a 640 x 480 16-colour DOS installer, rebuilt\n"
       "for Linux on an emulated PC with DOS drives over host folders, in a window\n"
       "or headless. With skincomp (skin compiler), krmpack (packer of the\n"
       "installer's packed files) and mkmedium (installation media).")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mtools)
set(CPACK_STRIP_FILES ON)
include(CPack)
