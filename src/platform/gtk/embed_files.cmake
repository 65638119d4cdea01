# Writes a C++ source that carries files as byte arrays.
#   cmake -DLIST=<list file> -DOUT=<source> -DFUNCTION=<name> -P embed_files.cmake
# Each line of the list file is "<path>|<data file>|<original file>": the path the
# program asks for, the bytes to carry (compressed or not) and the file they came
# from (its size is recorded as the size of the served bytes).
file(STRINGS "${LIST}" entries)
set(arrays "")
set(rows "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 path)
  list(GET fields 1 data_file)
  list(GET fields 2 original_file)
  file(READ "${data_file}" hex HEX)
  file(SIZE "${original_file}" original_size)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    set(bytes "0")
    set(size 0)
  else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
    math(EXPR size "${hex_length} / 2")
  endif()
  string(APPEND arrays "const unsigned char data_${index}[] = {\n${bytes}};\n")
  string(APPEND rows "    {\"${path}\", data_${index}, ${size}, ${original_size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  set(table "const EmbeddedFile* const files = nullptr;\nconstexpr std::size_t file_count = 0;\n")
else()
  set(table "const EmbeddedFile files[] = {\n${rows}};\nconstexpr std::size_t file_count = ${index};\n")
endif()
file(WRITE "${OUT}" "// Generated at build time; do not edit.
#include \"platform/gtk/embedded_file.h\"

namespace ruvo::platform::gtk {
namespace {
${arrays}
${table}
}  // namespace

std::span<const EmbeddedFile> ${FUNCTION}() { return {files, file_count}; }

}  // namespace ruvo::platform::gtk
")
