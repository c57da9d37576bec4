# cmake -DROOTS_DIR=<folder of *.crt> -DOWN_ROOT=<pem file or empty> -DOUTPUT=<file.cpp> -P embed_roots.cmake
# Each public root becomes its own string literal, which keeps every literal far below the
# compilers' length limits. The program's own root is embedded byte for byte (its line ends
# included), because the extra bundle is compared with it byte for byte.

file(GLOB roots "${ROOTS_DIR}/*.crt")
list(SORT roots)

set(body "// Generated when the program is built, from ${ROOTS_DIR}; do not edit.\n")
string(APPEND body "#include <quelt/tls/builtin_roots.hpp>\n\nnamespace quelt::core {\nnamespace {\n\n")
string(APPEND body "constexpr std::string_view public_roots[] = {\n")
foreach(root ${roots})
  file(READ "${root}" pem)
  string(FIND "${pem}" ")pem\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${root} cannot be embedded")
  endif()
  get_filename_component(name "${root}" NAME)
  string(APPEND body "    // ${name}\n    R\"pem(${pem})pem\",\n")
endforeach()
string(APPEND body "};\n\n")

set(bytes "")
if(OWN_ROOT)
  file(READ "${OWN_ROOT}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
endif()
string(APPEND body "constexpr char own_root[] = {${bytes}'\\0'};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const std::string_view> builtin_public_roots() { return public_roots; }\n\n")
string(APPEND body "std::string_view builtin_root_certificate() { return {own_root, sizeof own_root - 1}; }\n\n")
string(APPEND body "}  // namespace quelt::core\n")
file(WRITE "${OUTPUT}" "${body}")
