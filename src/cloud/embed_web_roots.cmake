# Turns a folder of PEM certificates (*.crt) into a C++ source holding them
# as one bundle, in file-name order:
#   cmake -DINPUT_DIR=folder -DOUTPUT=web_roots_data.cpp -P embed_web_roots.cmake
file(GLOB certificates LIST_DIRECTORIES false "${INPUT_DIR}/*.crt")
list(SORT certificates)
list(LENGTH certificates count)
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT_DIR} holds no certificate (*.crt)")
endif()
set(hex "")
foreach(certificate ${certificates})
  file(READ "${certificate}" one HEX)
  string(APPEND hex "${one}")
  # Each file ends its last line, but a bundle must never join two of them.
  if(NOT one MATCHES "0a$")
    string(APPEND hex "0a")
  endif()
endforeach()
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines so that the generated file stays readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the ${count} certificates in ${INPUT_DIR}; do not edit.
#include <cstddef>

namespace ruvo::cloud::detail {

extern const unsigned char web_roots_pem_data[];
extern const std::size_t web_roots_pem_size;

const unsigned char web_roots_pem_data[] = {
${bytes}
};
const std::size_t web_roots_pem_size = ${size};

}  // namespace ruvo::cloud::detail
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
