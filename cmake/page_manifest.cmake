# Reads page/files.json, the list of the page's files (its "about" says what it holds). Included by src/CMakeLists.txt,
# which stores the page and joins its scripts, and by join_scripts.cmake, which does the joining.
#
# A path in the list is relative to the page: one under js/vendor/ lies in the folder of the assembled libraries
# (BREVORA_PAGE_VENDOR_DIR), any other in the page folder of the source tree.

# The absolute path of a file that the list names.
function(brevora_page_file_path path page_dir vendor_dir out)
  if(path MATCHES "^js/vendor/")
    set(${out} ${vendor_dir}/${path} PARENT_SCOPE)
  else()
    set(${out} ${page_dir}/${path} PARENT_SCOPE)
  endif()
endfunction()

# The elements of the array at the path of keys ARGN in json, or with MEMBER, the member names of the object there.
function(brevora_page_json_items json mode out)
  string(JSON count LENGTH "${json}" ${ARGN})
  set(items)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON item ${mode} "${json}" ${ARGN} ${index})
    list(APPEND items ${item})
  endforeach()
  set(${out} ${items} PARENT_SCOPE)
endfunction()

# The absolute paths of the files that the stored page holds as they are.
function(brevora_page_stored_files manifest page_dir vendor_dir out)
  file(READ ${manifest} json)
  brevora_page_json_items("${json}" GET paths stored)
  set(files)
  foreach(path IN LISTS paths)
    brevora_page_file_path(${path} ${page_dir} ${vendor_dir} file)
    list(APPEND files ${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The paths in the stored page of the files that are joined from scripts (js/page.js, ...).
function(brevora_page_joined_names manifest out)
  file(READ ${manifest} json)
  brevora_page_json_items("${json}" MEMBER names joined)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The scripts joined into the file `name`, in order: their absolute paths in out_files and, when a last argument
# names out_functions, for each the name of the function whose body it becomes, or "-" for a script that runs as it is.
function(brevora_page_joined_scripts manifest name page_dir vendor_dir out_files)
  file(READ ${manifest} json)
  string(JSON count LENGTH "${json}" joined ${name})
  set(files)
  set(functions)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON type TYPE "${json}" joined ${name} ${index})
    if(type STREQUAL "OBJECT")
      string(JSON path GET "${json}" joined ${name} ${index} file)
      string(JSON function GET "${json}" joined ${name} ${index} runsWhenCalled)
    else()
      string(JSON path GET "${json}" joined ${name} ${index})
      set(function "-")
    endif()
    brevora_page_file_path(${path} ${page_dir} ${vendor_dir} file)
    list(APPEND files ${file})
    list(APPEND functions ${function})
  endforeach()
  set(${out_files} ${files} PARENT_SCOPE)
  if(ARGC GREATER 5)
    set(${ARGV5} ${functions} PARENT_SCOPE)
  endif()
endfunction()
