# The programs the build runs besides the compiler, named once for every folder.
set(BREVORA_PYTHON /usr/bin/python3 CACHE FILEPATH
  "Debian's Python 3, which runs the generators in tools/ and the Python tests")
set(BREVORA_EMBED_PAGE ${PROJECT_SOURCE_DIR}/tools/embed_page)
