# Files stored inside the programs at build time: tools/embed_page writes, for each target, a C++ source that defines
# one function in brevora::shell and a header <function>.hpp that declares it. A program names what it serves by
# including that header; no two targets define the same function.
#
#   brevora_embed(<target> FUNCTION <name>
#     PAGE FOLDERS <dir>... FILES <absolute path>...   a page table (shell/page_table.hpp) of Brotli-compressed files;
#                                                      each key is "/" + the file's path relative to the first folder
#                                                      that holds it
#     | RAW <file> [EXPECT_SIZE <bytes>]               the file's bytes as std::span<const std::uint8_t>
#     | TEXT <file>                                    the file's UTF-8 text as std::string_view
#     [DEPENDS <target or file>...])                   what produces some of the files
#
# Defines the static library <target>; linking it puts <function>.hpp on the include path.

function(brevora_embed target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PAGE" "FUNCTION;RAW;TEXT;EXPECT_SIZE" "FOLDERS;FILES;DEPENDS")
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/embedded/${target})
  set(source ${folder}/${arg_FUNCTION}.cpp)
  set(header ${folder}/${arg_FUNCTION}.hpp)
  if(arg_PAGE)
    set(mode_arguments)
    set(inputs ${arg_FILES})
    set(claimed)
    foreach(root IN LISTS arg_FOLDERS)
      set(relatives)
      foreach(file IN LISTS arg_FILES)
        cmake_path(IS_PREFIX root ${file} NORMALIZE inside)
        if(inside AND NOT file IN_LIST claimed)
          file(RELATIVE_PATH relative ${root} ${file})
          list(APPEND relatives ${relative})
          list(APPEND claimed ${file})
        endif()
      endforeach()
      if(relatives)
        list(APPEND mode_arguments --root ${root} ${relatives})
      endif()
    endforeach()
    foreach(file IN LISTS arg_FILES)
      if(NOT file IN_LIST claimed)
        message(FATAL_ERROR "brevora_embed(${target}): ${file} lies in none of the folders ${arg_FOLDERS}")
      endif()
    endforeach()
  elseif(arg_RAW)
    set(inputs ${arg_RAW})
    set(mode_arguments --raw ${arg_RAW})
    if(arg_EXPECT_SIZE)
      list(APPEND mode_arguments --expect-size ${arg_EXPECT_SIZE})
    endif()
  elseif(arg_TEXT)
    set(inputs ${arg_TEXT})
    set(mode_arguments --text ${arg_TEXT})
  else()
    message(FATAL_ERROR "brevora_embed(${target}): give PAGE, RAW or TEXT")
  endif()

  file(MAKE_DIRECTORY ${folder})
  add_custom_command(
    OUTPUT ${source} ${header}
    COMMAND ${BREVORA_PYTHON} ${BREVORA_EMBED_PAGE} --output ${source} --header ${header}
            --function ${arg_FUNCTION} ${mode_arguments}
    DEPENDS ${BREVORA_EMBED_PAGE} ${inputs} ${arg_DEPENDS}
    COMMENT "Embedding ${arg_FUNCTION}()"
    VERBATIM)
  add_library(${target} STATIC ${source} ${header})
  target_include_directories(${target} PUBLIC ${folder})
  target_link_libraries(${target} PRIVATE brevora_warnings)
  if(arg_PAGE)
    target_link_libraries(${target} PUBLIC brevora_page_lookup)
  endif()
endfunction()
