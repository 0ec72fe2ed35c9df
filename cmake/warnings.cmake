# Every target of ours links brevora_warnings; sanitizers ride along on the same interface target. A program that
# must run without them (the image decoder helper, whose address-space limit the sanitizers' shadow memory cannot
# live within) links brevora_warnings_only.
add_library(brevora_warnings_only INTERFACE)
target_compile_options(brevora_warnings_only INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wno-sign-conversion)
if(BREVORA_WERROR)
  target_compile_options(brevora_warnings_only INTERFACE -Werror)
endif()
add_library(brevora_warnings INTERFACE)
target_link_libraries(brevora_warnings INTERFACE brevora_warnings_only)
if(BREVORA_SANITIZE)
  target_compile_options(brevora_warnings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(brevora_warnings INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz targets' code under test carries libFuzzer's coverage instrumentation; only the targets themselves link
# its driver (fuzz/CMakeLists.txt).
if(BREVORA_FUZZ)
  target_compile_options(brevora_warnings INTERFACE -fsanitize=fuzzer-no-link)
endif()
