# Hardening for every program this build makes, the way Debian builds its own packages: position-independent
# executables, stack protector and stack-clash probes, control-flow protection where the processor has it,
# fortified C library calls, and relocations bound at start and then made read-only. Included before any target
# exists, so each one gets the flags.
option(BREVORA_HARDENING "Build with position-independent executables, stack protector, fortify and bind-now" ON)

if(BREVORA_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat -Werror=format-security)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86)$")
    add_compile_options(-fcf-protection)
  endif()
  # glibc checks buffer sizes only in optimised code and warns about the macro otherwise, which -Werror would turn
  # into a failure of the Debug (sanitizer) build.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
