# The fuzz targets of the native readers of outside input (fuzz/), in two forms:
# - with VANTOR_FUZZ (a clang build of its own, `scripts/fuzz`): libFuzzer programs fuzz_<name>,
#   under AddressSanitizer and UndefinedBehaviorSanitizer, with the program's code instrumented so
#   the fuzzer sees what each input reaches; VANTOR_FUZZ_COVERAGE instead builds the replays with
#   clang's source-based coverage, for the line figures of `scripts/fuzz --coverage`;
# - in any build with tests: fuzz_<name>_replay, the same target run once on every file of its
#   corpus (fuzz/corpus/<name>), registered as the CTest test fuzz_replay_<name>, so the ordinary
#   and the sanitizer test builds keep the corpus passing.
# Included at the end of the top-level list file: the flags below are then those of every target
# of the build.
option(VANTOR_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(VANTOR_FUZZ_COVERAGE "Build the fuzz replays with source-based coverage (clang only)" OFF)

if(VANTOR_FUZZ OR VANTOR_FUZZ_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "The fuzz targets need clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(VANTOR_FUZZ)
    set(_vantor_fuzz_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer")
  else()
    set(_vantor_fuzz_flags "-fprofile-instr-generate -fcoverage-mapping")
  endif()
  # The build's own warning options are g++'s; clang need not name the ones it lacks.
  string(APPEND _vantor_fuzz_flags " -Wno-unknown-warning-option")
  string(APPEND CMAKE_C_FLAGS " ${_vantor_fuzz_flags}")
  string(APPEND CMAKE_CXX_FLAGS " ${_vantor_fuzz_flags}")
endif()

if(VANTOR_FUZZ OR VANTOR_FUZZ_COVERAGE OR BUILD_TESTING)
  add_subdirectory(fuzz)
endif()
