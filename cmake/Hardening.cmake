# The usual hardening of a program that is shipped: the C library's checked string and memory
# functions (_FORTIFY_SOURCE=2, which needs the optimised build the program always is), stack
# protection, a position-independent executable, and relocations resolved at start and then made
# read-only (relro with -z now). Only the program's own code: the tests, compiled unoptimised, stay
# as they are.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

function(vantor_harden target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
  target_compile_options(${target} PRIVATE -fstack-protector-strong)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    target_link_options(${target} PRIVATE -Wl,-z,relro -Wl,-z,now)
  endif()
endfunction()
