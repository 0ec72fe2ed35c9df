# cmake -DOUTPUT=<file> -DINPUTS=<file;file;...> -P join_scripts.cmake
# Joins the classic scripts INPUTS, in order, into OUTPUT, which runs as they did one after the other: each ends on
# a line of its own and with a semicolon, so that a script without a final newline or semicolon cannot run into the
# next. An input written FILE|NAME is joined as the body of a function NAME instead, which runs it when called: the
# engine compiles a script's functions only when they are first called.
file(WRITE ${OUTPUT} "")
foreach(input IN LISTS INPUTS)
  string(FIND "${input}" "|" bar)
  if(bar EQUAL -1)
    file(READ ${input} text)
    file(APPEND ${OUTPUT} "${text}\n;\n")
  else()
    string(SUBSTRING "${input}" 0 ${bar} path)
    math(EXPR name_start "${bar} + 1")
    string(SUBSTRING "${input}" ${name_start} -1 name)
    file(READ ${path} text)
    file(APPEND ${OUTPUT} "function ${name}() {\n${text}\n;\n}\n;\n")
  endif()
endforeach()
