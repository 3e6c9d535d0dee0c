# Builds the Debian package from BUILD_DIR into OUTPUT and checks what it
# holds (dpkg-deb -c) and that its dependencies came from the binaries.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${OUTPUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed (${status}): ${output}")
endif()
file(GLOB deb ${OUTPUT}/*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${OUTPUT}, found: ${deb}")
endif()

execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c ${deb} failed")
endif()
message(STATUS "${deb}:\n${contents}")
set(app_id net.useridea.Workstation)
foreach(file
    /usr/${BINDIR}/workstation
    /usr/${MODULEDIR}/UserIdea.so
    /usr/${LIBDIR}/libplatform_data.so.
    /usr/${LIBDIR}/libplatform_ui.so.
    /usr/${LIBDIR}/libzebhost.so.
    /usr/${DATADIR}/applications/${app_id}.desktop
    /usr/${DATADIR}/icons/hicolor/scalable/apps/${app_id}.svg
    /usr/${DATADIR}/metainfo/${app_id}.metainfo.xml)
  string(FIND "${contents}" " .${file}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${file}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
foreach(package libqt6widgets6 libqt6core6 libsqlite3-0 libc6 fonts-arphic-uming
                qt6-translations-l10n)
  if(NOT depends MATCHES "(^|, )${package}( |,|$)")
    message(FATAL_ERROR "Depends lacks ${package}: ${depends}")
  endif()
endforeach()
