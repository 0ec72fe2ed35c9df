# The stored page: tools/embed_page compresses page files with Brotli into a generated C++ source that defines
# brevora::shell::stored_page() (src/shell/page_table.hpp). Which table a program serves is decided by linking.
#
#   brevora_page_table(<target>
#     FOLDERS <dir>...          folders laid out like the page folder, the first one that holds a file names its key
#     FILES <absolute path>...  the files to store; each key is "/" + the file's path relative to its folder
#     [DEPENDS <target>...])    targets that produce some of the files
#
# Defines the static library <target>, which links brevora_page_lookup.

set(BREVORA_PYTHON /usr/bin/python3 CACHE FILEPATH "Debian's Python 3, which runs the generators in tools/")
set(BREVORA_EMBED_PAGE ${CMAKE_CURRENT_LIST_DIR}/../tools/embed_page)
cmake_path(NORMAL_PATH BREVORA_EMBED_PAGE)

function(brevora_page_table target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;FILES;DEPENDS")
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  set(command_arguments)
  foreach(folder IN LISTS arg_FOLDERS)
    set(relatives)
    foreach(file IN LISTS arg_FILES)
      cmake_path(IS_PREFIX folder ${file} NORMALIZE inside)
      if(inside AND NOT file IN_LIST claimed)
        file(RELATIVE_PATH relative ${folder} ${file})
        list(APPEND relatives ${relative})
        list(APPEND claimed ${file})
      endif()
    endforeach()
    if(relatives)
      list(APPEND command_arguments --root ${folder} ${relatives})
    endif()
  endforeach()
  foreach(file IN LISTS arg_FILES)
    if(NOT file IN_LIST claimed)
      message(FATAL_ERROR "brevora_page_table(${target}): ${file} lies in none of the folders ${arg_FOLDERS}")
    endif()
  endforeach()

  add_custom_command(
    OUTPUT ${output}
    COMMAND ${BREVORA_PYTHON} ${BREVORA_EMBED_PAGE} --output ${output} ${command_arguments}
    DEPENDS ${BREVORA_EMBED_PAGE} ${arg_FILES} ${arg_DEPENDS}
    COMMENT "Storing the page files for ${target}"
    VERBATIM)
  add_library(${target} STATIC ${output})
  target_link_libraries(${target} PUBLIC brevora_page_lookup PRIVATE brevora_warnings)
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()
