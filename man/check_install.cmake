# Run by the install_layout test: installs the build into PREFIX and checks
# that the program, its manual page and its sample settings file (the files
# INSTALLED) land where they
# belong.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(installed ${INSTALLED})
  if(NOT EXISTS ${PREFIX}/${installed})
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -ww -z ${PAGE}
                  RESULT_VARIABLE result ERROR_VARIABLE warnings)
  if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "the manual page does not render cleanly:\n${warnings}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
