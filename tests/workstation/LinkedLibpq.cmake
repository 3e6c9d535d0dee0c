# Whether the workstation loads libpq: it must in a build with the PostgreSQL
# store and must not in one without (USERIDEA_WITH_POSTGRES=OFF). Reads what
# the dynamic loader resolves (ldd) and what the file itself names (readelf).
# FILE: the executable; EXPECT: "present" or "absent".
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ldd ${FILE} OUTPUT_VARIABLE loaded RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${FILE} failed")
endif()
execute_process(COMMAND readelf -d ${FILE} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf -d ${FILE} failed")
endif()

set(found "")
if(loaded MATCHES "libpq\\.so")
  string(APPEND found "ldd: ${CMAKE_MATCH_0} ")
endif()
if(dynamic MATCHES "NEEDED[^\n]*libpq")
  string(APPEND found "readelf: ${CMAKE_MATCH_0}")
endif()

if(EXPECT STREQUAL "absent" AND NOT found STREQUAL "")
  message(FATAL_ERROR "${FILE} links libpq: ${found}")
elseif(EXPECT STREQUAL "present" AND found STREQUAL "")
  message(FATAL_ERROR "${FILE} does not link libpq")
endif()
message(STATUS "${FILE}: libpq ${EXPECT}")
