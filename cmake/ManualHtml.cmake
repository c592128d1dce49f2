# Renders the manual page as one HTML file (the Windows zip's brellix.html), run by the build:
#   cmake -DRENDERER=mandoc|groff -DTOOL=path -DPAGE=man/brellix.1 -DHTML=out.html -P ManualHtml.cmake
# Any message from the renderer fails the build: the page is checked to render cleanly.
if(RENDERER STREQUAL "mandoc")
  set(command "${TOOL}" -T html "${PAGE}")
else()
  set(command "${TOOL}" -man -Thtml -ww "${PAGE}")
endif()
execute_process(COMMAND ${command} OUTPUT_FILE "${HTML}.part" ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "")
  file(REMOVE "${HTML}.part")
  message(FATAL_ERROR "${RENDERER} could not render ${PAGE} as HTML (status ${status}):\n${messages}")
endif()
file(RENAME "${HTML}.part" "${HTML}")
