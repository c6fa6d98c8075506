# The fonts: the display driver's 8 x 8 font and the text screen's 8 x 16
# font, console fonts of the Debian package console-setup-linux converted
# into C++ sources at build time. The browser build takes the sources a
# native build converted (PC_NATIVE_BUILD).
if(EMSCRIPTEN)
  set(PC_FONT_SOURCES ${PC_NATIVE_BUILD}/platform/font8x8.cpp ${PC_NATIVE_BUILD}/platform/font8x16.cpp)
  if(NOT EXISTS ${PC_NATIVE_BUILD}/platform/font8x8.cpp OR NOT EXISTS ${PC_NATIVE_BUILD}/platform/font8x16.cpp)
    message(FATAL_ERROR "The font sources are missing in ${PC_NATIVE_BUILD}/platform: build the native tree first "
                        "(cmake --build ${PC_NATIVE_BUILD} --target pcplatform mkmedium), or run web/build.sh.")
  endif()
  target_sources(pcplatform PRIVATE ${PC_FONT_SOURCES})
  return()
endif()

# Of the package's VGA fonts, FullGreek-VGA8 and FullGreek-VGA16 have the
# most of code page 437's glyphs of their own (others stand in approximations
# for the double box lines); psf2font draws the few they lack.
set(PC_FONT_8X8_FILE /usr/share/consolefonts/FullGreek-VGA8.psf.gz
    CACHE FILEPATH "8 x 8 PSF console font for the display driver")
set(PC_FONT_8X16_FILE /usr/share/consolefonts/FullGreek-VGA16.psf.gz
    CACHE FILEPATH "8 x 16 PSF console font for the text screen")
foreach(font ${PC_FONT_8X8_FILE} ${PC_FONT_8X16_FILE})
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "The console font ${font} is missing. "
                        "Install the Debian package console-setup-linux (apt-get install console-setup-linux).")
  endif()
endforeach()

# The converter psf2font is a tool (tools/).
foreach(pair "8;${PC_FONT_8X8_FILE}" "16;${PC_FONT_8X16_FILE}")
  list(GET pair 0 height)
  list(GET pair 1 font)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/font8x${height}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND psf2font ${font} ${source} ${height}
    DEPENDS psf2font ${font}
    COMMENT "Converting ${font} into the 8 x ${height} font")
  target_sources(pcplatform PRIVATE ${source})
endforeach()
