# cmake -DOUTPUT=<file.cpp> -DSOURCE_DIR=<dir> -DNAMESPACE=<ns> -DHEADER=<header>
#       "-DSCRIPTS=<symbol>=<path>;..." -P EmbedSql.cmake
#
# Writes the C++ source that holds a store's SQL files in the program: for
# each <symbol>=<path> (path relative to SOURCE_DIR) a <ns>::Script <symbol>
# (declared in HEADER, e.g. server/postgres/SchemaScripts.h) with the file's
# name and its exact bytes, written as character literals so that no text of
# a file can end a literal early and no length limit of a string literal
# applies. The file is written only when its text changes. Each store's
# CMakeLists.txt runs it through useridea_embed_sql (server/CMakeLists.txt).
cmake_minimum_required(VERSION 3.25)

set(source "// Written by server/store/EmbedSql.cmake from the files named below.\n")
string(APPEND source "#include \"${HEADER}\"\n\n")
string(APPEND source "namespace ${NAMESPACE} {\n")
foreach(entry IN LISTS SCRIPTS)
  string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)=(.+)$" matched "${entry}")
  if(NOT matched)
    message(FATAL_ERROR "EmbedSql: \"${entry}\" is not <symbol>=<path>")
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  set(path "${CMAKE_MATCH_2}")
  file(READ "${SOURCE_DIR}/${path}" hex HEX)
  if(hex STREQUAL "")
    message(FATAL_ERROR "EmbedSql: ${path} is empty")
  endif()
  # Sixteen bytes a line, each as '\xNN'.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])"
         "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REPLACE "\n" "\n    " bytes "${bytes}")
  string(APPEND source "\n// ${path}\n")
  string(APPEND source "static constexpr char ${symbol}Text[] = {\n    ${bytes}};\n")
  string(APPEND source "const Script ${symbol}{\"${path}\", {${symbol}Text, sizeof ${symbol}Text}};\n")
endforeach()
string(APPEND source "\n}  // namespace ${NAMESPACE}\n")

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" written)
  if(written STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
