# The private shared libraries: each names its major version in its SONAME,
# and offers what its headers mark for export and nothing its headers keep to
# the library. LIBRARIES: file;soname;exported symbol;hidden symbol, one
# group of four after another (symbols demangled, matched as substrings; a
# "-" for none).
cmake_minimum_required(VERSION 3.25)

set(failures "")
list(LENGTH LIBRARIES count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 4)
  math(EXPR at_soname "${index} + 1")
  math(EXPR at_exported "${index} + 2")
  math(EXPR at_hidden "${index} + 3")
  list(GET LIBRARIES ${index} file)
  list(GET LIBRARIES ${at_soname} soname)
  list(GET LIBRARIES ${at_exported} exported)
  list(GET LIBRARIES ${at_hidden} hidden)

  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf -d ${file} failed")
  endif()
  if(NOT dynamic MATCHES "Library soname: \\[${soname}\\]")
    string(APPEND failures "${file}: SONAME is not ${soname}\n")
  endif()

  execute_process(COMMAND nm -D --defined-only -C ${file}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm -D ${file} failed")
  endif()
  string(FIND "${symbols}" "${exported}" found)
  if(found EQUAL -1)
    string(APPEND failures "${file}: does not export ${exported}\n")
  endif()
  if(NOT hidden STREQUAL "-")
    string(FIND "${symbols}" "${hidden}" found)
    if(NOT found EQUAL -1)
      string(APPEND failures "${file}: exports ${hidden}, which it keeps to itself\n")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
