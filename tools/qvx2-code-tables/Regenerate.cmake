# Rebuilds the code lists from the captures and compares them byte for byte
# with the committed file: cmake -DTOOL= -DMEDIA= -DEXPECTED= -DOUT= -P this.
execute_process(COMMAND ${TOOL} ${OUT} ${MEDIA}/screen-browser.mkv ${MEDIA}/screen-terminal.mkv
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "qvx2-code-tables failed (${failed})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${OUT} differs from ${EXPECTED}")
endif()
