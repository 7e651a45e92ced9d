# Optional run-time checkers for every target of the build, e.g.
#   cmake -DQUILLON_SANITIZE=address,undefined ...
# scripts/sanitize.sh builds and tests the program this way. Empty (the
# default) builds without them.
set(QUILLON_SANITIZE "" CACHE STRING
    "Comma-separated -fsanitize= list for all targets (e.g. address,undefined); empty for none")

if(QUILLON_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "QUILLON_SANITIZE is for GCC and Clang")
  endif()
  string(REPLACE "," ";" quillon_sanitizers "${QUILLON_SANITIZE}")
  set(quillon_sanitize_flags -fsanitize=${QUILLON_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST quillon_sanitizers)
    # Undefined behaviour ends the run like a memory error does, instead of
    # printing a line and going on, so that a test that hits it fails.
    list(APPEND quillon_sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  message(STATUS "Building with -fsanitize=${QUILLON_SANITIZE}")
  # Directory-wide, before any target is made: the program, the tests and the
  # benchmarks all get them, and the link steps pull in the runtimes.
  add_compile_options(${quillon_sanitize_flags})
  add_link_options(${quillon_sanitize_flags})
endif()
