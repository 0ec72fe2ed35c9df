# cmake -DOUTPUT=<file> -DINPUTS=<file;file;...> -P join_scripts.cmake
# Joins the classic scripts INPUTS, in order, into OUTPUT, which runs as they did one after the other: each ends on
# a line of its own and with a semicolon, so that a script without a final newline or semicolon cannot run into the
# next.
file(WRITE ${OUTPUT} "")
foreach(input IN LISTS INPUTS)
  file(READ ${input} text)
  file(APPEND ${OUTPUT} "${text}\n;\n")
endforeach()
