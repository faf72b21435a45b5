# Writes a C++ source that returns the bytes of a file as a std::string:
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DFUNCTION=tlx::tool::DemoMachineText -P embed_file.cmake
# A missing INPUT gives an empty text. The bytes are written as numbers, so
# any content is safe.
if(EXISTS "${INPUT}")
  file(READ "${INPUT}" content HEX)
else()
  set(content "")
endif()
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
# About 16 bytes per line.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
string(REGEX MATCH "^(.*)::([A-Za-z_0-9]+)$" _ "${FUNCTION}")
set(namespace "${CMAKE_MATCH_1}")
set(name "${CMAKE_MATCH_2}")
set(text "// Generated from ${INPUT} by tools/embed_file.cmake; do not edit.\n")
string(APPEND text "#include <string>\n\nnamespace ${namespace} {\n\n")
if(size EQUAL 0)
  string(APPEND text "std::string ${name}() { return {}; }\n")
else()
  string(APPEND text "namespace {\nconst unsigned char kBytes[${size}] = {\n    ${bytes}\n};\n}  // namespace\n\n")
  string(APPEND text "std::string ${name}() {\n  return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);\n}\n")
endif()
string(APPEND text "\n}  // namespace ${namespace}\n")
# Written only when it changes, so that an unchanged file rebuilds nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
