# A build under sanitizers, for every target: VANTOR_SANITIZE=address,undefined (AddressSanitizer with
# LeakSanitizer, and UndefinedBehaviorSanitizer) or VANTOR_SANITIZE=thread (ThreadSanitizer).
# scripts/test-sanitizers builds one in a directory of its own and runs the native suites under it;
# the suites' environment for the tools is set in tests/CMakeLists.txt.
#
# The code knows it is in such a build by VANTOR_SANITIZE_ADDRESS or VANTOR_SANITIZE_THREAD (g++ and
# clang do not agree on a macro of their own): the launcher then runs the leak check before it ends
# with _exit, and tells ThreadSanitizer of the hand-overs it cannot see.
set(VANTOR_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
set_property(CACHE VANTOR_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(VANTOR_SANITIZE STREQUAL "address,undefined")
  add_compile_definitions(VANTOR_SANITIZE_ADDRESS=1)
elseif(VANTOR_SANITIZE STREQUAL "thread")
  add_compile_definitions(VANTOR_SANITIZE_THREAD=1)
elseif(NOT VANTOR_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VANTOR_SANITIZE is \"address,undefined\", \"thread\" or empty, not \"${VANTOR_SANITIZE}\"")
endif()

if(VANTOR_SANITIZE)
  # Undefined behaviour ends the program like a memory error, so a suite cannot pass over it.
  add_compile_options(-fsanitize=${VANTOR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VANTOR_SANITIZE})
endif()
if(VANTOR_SANITIZE STREQUAL "address,undefined")
  # Not the check of dynamic types: WebKit, built without type information, runs the program's own
  # checked copies of libstdc++'s inline code (shared_ptr's) on its objects, which then fail it.
  add_compile_options(-fno-sanitize=vptr)
  # The launcher ends with _exit, which runs no exit handlers, the leak check among them: every
  # _exit of the program goes through src/main.cpp's check first.
  cmake_language(DEFER CALL target_link_options vantor-launcher PRIVATE -Wl,--wrap=_exit)
endif()
