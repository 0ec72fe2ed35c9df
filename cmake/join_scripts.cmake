# cmake -DMANIFEST=<page/files.json> -DNAME=<js/page.js> -DPAGE_DIR=<dir> -DVENDOR_DIR=<dir> -DOUTPUT=<file>
#       -P join_scripts.cmake
# Joins the classic scripts that the manifest lists for NAME, in order, into OUTPUT, which runs as they did one after
# the other: each ends on a line of its own and with a semicolon, so that a script without a final newline or
# semicolon cannot run into the next. A script listed with runsWhenCalled is joined as the body of a function of that
# name instead, which runs it when called: the engine compiles a script's functions only when they are first called.
include(${CMAKE_CURRENT_LIST_DIR}/page_manifest.cmake)

brevora_page_joined_scripts(${MANIFEST} ${NAME} ${PAGE_DIR} ${VENDOR_DIR} files functions)
file(WRITE ${OUTPUT} "")
foreach(file function IN ZIP_LISTS files functions)
  file(READ ${file} text)
  if(function STREQUAL "-")
    file(APPEND ${OUTPUT} "${text}\n;\n")
  else()
    file(APPEND ${OUTPUT} "function ${function}() {\n${text}\n;\n}\n;\n")
  endif()
endforeach()
