# Debian's emscripten. Its optimised links run JavaScript tools that Debian packages under
# /usr/share/nodejs, so every compile and link sees that NODE_PATH.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# Compiles go through ccache where the machine has it (as the native trees do, see QueltBuild).
find_program(QUELT_CCACHE ccache)
set(compile_launcher env NODE_PATH=/usr/share/nodejs)
if(QUELT_CCACHE)
  list(APPEND compile_launcher "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "${QUELT_CCACHE}")
endif()
set(CMAKE_C_COMPILER_LAUNCHER ${compile_launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${compile_launcher})
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
