# Installs BUILD_DIR under PREFIX and checks the tree: the files where they
# belong, the desktop entry and AppStream metadata valid, and the installed
# workstation, run with no display, rendering its main window with the
# feedback window open (which needs the module from its own folder and the
# libraries through the relative RUNPATH).
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}): ${errors}")
endif()

set(app_id net.useridea.Workstation)
foreach(file
    ${BINDIR}/workstation
    ${MODULEDIR}/UserIdea.so
    ${DATADIR}/applications/${app_id}.desktop
    ${DATADIR}/icons/hicolor/scalable/apps/${app_id}.svg
    ${DATADIR}/metainfo/${app_id}.metainfo.xml)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(library platform_data platform_ui zebhost)
  file(GLOB found ${PREFIX}/${LIBDIR}/lib${library}.so.*)
  if(NOT found)
    message(FATAL_ERROR "not installed: ${LIBDIR}/lib${library}.so.<version>")
  endif()
endforeach()
if(EXISTS ${PREFIX}/${BINDIR}/UserIdea.so)
  message(FATAL_ERROR "the module is installed beside the executable, not in ${MODULEDIR}")
endif()

execute_process(COMMAND desktop-file-validate ${PREFIX}/${DATADIR}/applications/${app_id}.desktop
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${output}")
endif()
execute_process(COMMAND appstreamcli validate --no-net
                        ${PREFIX}/${DATADIR}/metainfo/${app_id}.metainfo.xml
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate: ${output}")
endif()

set(shot ${PREFIX}/shot.png)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
          --unset=LD_LIBRARY_PATH HOME=${PREFIX}/home XDG_CONFIG_HOME=${PREFIX}/home/.config
          XDG_DATA_HOME=${PREFIX}/home/.local/share
          ${PREFIX}/${BINDIR}/workstation --screenshot ${shot} --database :memory:
  RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installed workstation --screenshot exited with ${status}: ${errors}")
endif()
file(READ ${shot} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "${shot} is no PNG")
endif()
