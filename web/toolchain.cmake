# The browser build with Debian's emscripten package: its own CMake platform
# file, found beside emcc. Its tools run on the system's Node modules
# (NODE_PATH=/usr/share/nodejs), which the "web" preset sets.
find_program(PC_EMCC emcc REQUIRED)
get_filename_component(PC_EMCC ${PC_EMCC} REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH ${PC_EMCC} DIRECTORY)
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)
