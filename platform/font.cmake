# The display driver's 8 x 8 font: a console font of the Debian package
# console-setup-linux, converted into a C++ source at build time. The
# browser build takes the sources a native build converted (PC_NATIVE_BUILD).
if(EMSCRIPTEN)
  file(GLOB PC_FONT_SOURCES ${PC_NATIVE_BUILD}/platform/font8x*.cpp)
  if(NOT PC_FONT_SOURCES)
    message(FATAL_ERROR "No font source in ${PC_NATIVE_BUILD}/platform: build the native tree first "
                        "(cmake --build ${PC_NATIVE_BUILD} --target pcplatform mkmedium), or run web/build.sh.")
  endif()
  target_sources(pcplatform PRIVATE ${PC_FONT_SOURCES})
  return()
endif()

set(PC_FONT_FILE /usr/share/consolefonts/Lat15-VGA8.psf.gz CACHE FILEPATH "8 x 8 PSF console font for the display driver")
if(NOT EXISTS ${PC_FONT_FILE})
  message(FATAL_ERROR "The 8 x 8 console font ${PC_FONT_FILE} is missing. "
                      "Install the Debian package console-setup-linux (apt-get install console-setup-linux).")
endif()

find_package(ZLIB REQUIRED)
add_executable(psf2font ${PROJECT_SOURCE_DIR}/tools/psf2font.cpp)
target_link_libraries(psf2font PRIVATE ZLIB::ZLIB)

set(PC_FONT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/font8x8.cpp)
add_custom_command(
  OUTPUT ${PC_FONT_SOURCE}
  COMMAND psf2font ${PC_FONT_FILE} ${PC_FONT_SOURCE}
  DEPENDS psf2font ${PC_FONT_FILE}
  COMMENT "Converting ${PC_FONT_FILE} into the 8 x 8 font")
target_sources(pcplatform PRIVATE ${PC_FONT_SOURCE})
