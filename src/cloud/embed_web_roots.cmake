# Turns a PEM bundle into a C++ source holding its bytes:
#   cmake -DINPUT=bundle.crt -DOUTPUT=web_roots_data.cpp -P embed_web_roots.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Break the initialiser into lines so that the generated file stays readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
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
