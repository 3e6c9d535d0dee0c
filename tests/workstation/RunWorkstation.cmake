# Runs the workstation with no display (DISPLAY, WAYLAND_DISPLAY and
# QT_QPA_PLATFORM unset) and checks what it does.
#   MODE=screenshot: --screenshot OUTPUT --database :memory: exits 0 and
#                    leaves a non-empty PNG at OUTPUT.
#   MODE=no_display: a plain start exits 2 and says how to run.
cmake_minimum_required(VERSION 3.25)

set(without_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
               --unset=QT_QPA_PLATFORM)

if(MODE STREQUAL "screenshot")
  file(REMOVE ${OUTPUT})
  execute_process(COMMAND ${without_display} ${WORKSTATION} --screenshot ${OUTPUT} --database :memory:
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "workstation --screenshot exited with ${status}: ${errors}")
  endif()
  if(NOT EXISTS ${OUTPUT})
    message(FATAL_ERROR "no screenshot at ${OUTPUT}")
  endif()
  file(SIZE ${OUTPUT} size)
  file(READ ${OUTPUT} signature LIMIT 8 HEX)
  if(size EQUAL 0 OR NOT signature STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${OUTPUT} is no PNG (${size} bytes, starts ${signature})")
  endif()
elseif(MODE STREQUAL "no_display")
  execute_process(COMMAND ${without_display} ${WORKSTATION} --database :memory:
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 2)
    message(FATAL_ERROR "expected exit status 2 without a display, got ${status}")
  endif()
  if(NOT errors MATCHES "QT_QPA_PLATFORM=offscreen" OR NOT errors MATCHES "--screenshot")
    message(FATAL_ERROR "no hint how to run: ${errors}")
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
