# The page's third-party libraries: npm installs the exact versions of package-lock.json into the build tree, and
# tools/assemble_vendor lays out the files that the page loads from js/vendor/.
#
# Defines, wherever this file is included:
#   BREVORA_PAGE_VENDOR_DIR    <build>/page-vendor, laid out like the page folder
#   BREVORA_PAGE_VENDOR_FILES  the absolute paths of the assembled files
# and, once per build tree, the custom target brevora_page_vendor that produces them. Depend on the target (and
# list the files as DEPENDS) from any directory that consumes them.

set(BREVORA_PAGE_NPM_DIR ${PROJECT_BINARY_DIR}/page-npm)
set(BREVORA_PAGE_VENDOR_DIR ${PROJECT_BINARY_DIR}/page-vendor)
set(BREVORA_PAGE_VENDOR_FILES
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/marked.min.js
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/prism.min.js
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/prism-worker.min.js
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/prism-core.min.js
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/prism-languages.js
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/prism-tomorrow.css
  ${BREVORA_PAGE_VENDOR_DIR}/js/vendor/purify.min.js)

if(NOT TARGET brevora_page_vendor)
  find_program(BREVORA_NODE node REQUIRED)
  find_program(BREVORA_NPM npm REQUIRED)

  # Each build tree gets its own node_modules, so several build directories never race over one folder.
  set(npm_stamp ${BREVORA_PAGE_NPM_DIR}/npm-ci.stamp)
  file(MAKE_DIRECTORY ${BREVORA_PAGE_NPM_DIR})
  add_custom_command(
    OUTPUT ${npm_stamp}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
      ${PROJECT_SOURCE_DIR}/package.json ${PROJECT_SOURCE_DIR}/package-lock.json ${BREVORA_PAGE_NPM_DIR}
    COMMAND ${BREVORA_NPM} ci --no-audit --no-fund --loglevel=error
    COMMAND ${CMAKE_COMMAND} -E touch ${npm_stamp}
    WORKING_DIRECTORY ${BREVORA_PAGE_NPM_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/package.json ${PROJECT_SOURCE_DIR}/package-lock.json
    COMMENT "Installing the page's npm packages (npm ci)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${BREVORA_PAGE_VENDOR_FILES}
    COMMAND ${BREVORA_NODE} ${PROJECT_SOURCE_DIR}/tools/assemble_vendor
      --package-json ${PROJECT_SOURCE_DIR}/package.json
      --modules ${BREVORA_PAGE_NPM_DIR}/node_modules
      --out ${BREVORA_PAGE_VENDOR_DIR}
    DEPENDS ${npm_stamp} ${PROJECT_SOURCE_DIR}/tools/assemble_vendor ${PROJECT_SOURCE_DIR}/package.json
    COMMENT "Assembling the page's vendor files"
    VERBATIM)
  add_custom_target(brevora_page_vendor ALL DEPENDS ${BREVORA_PAGE_VENDOR_FILES})
endif()
