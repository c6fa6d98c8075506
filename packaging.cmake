# What `cmake --install` puts where, and the Debian package `cpack -G DEB`
# makes of it. The installer's host program is installed as plv3-install (the
# name it is linked under) so that it does not shadow the system's install(1);
# the build folder has it as install/install too.
install(TARGETS install_exe skincomp krmpack mkmedium RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian's strip also drops the sections a program does not need to run
# (the compilers' .comment and the .note section), as lintian asks.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  foreach(program plv3-install skincomp krmpack mkmedium)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endif()")

# The Debian changelog (packaging/changelog) gives the release's version and
# date (the man pages' footer); installed as changelog.gz, with the
# machine-readable copyright file beside it.
set(PLV3_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PLV3_CHANGELOG})
execute_process(COMMAND dpkg-parsechangelog -l ${PLV3_CHANGELOG} -S Version OUTPUT_VARIABLE changelog_version
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE changelog_result)
if(changelog_result EQUAL 0 AND NOT changelog_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is version ${changelog_version}, "
                      "the project's is ${PROJECT_VERSION}: add an entry for the release")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND sh -c "gzip -9n -c '${PLV3_CHANGELOG}' > '${CMAKE_BINARY_DIR}/changelog.gz.new'"
  COMMAND ${CMAKE_COMMAND} -E rename ${CMAKE_BINARY_DIR}/changelog.gz.new ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${PLV3_CHANGELOG}
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)

set(PLV3_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/plv3-install)
install(FILES README.md NOTICE packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${PLV3_DOCDIR})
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
