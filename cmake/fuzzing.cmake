# With TAVIX_FUZZ the build is for libFuzzer (clang only): every library is compiled with
# coverage for the fuzzer and with AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzzers of tests/fuzz and tests/serato/fuzz are built from those libraries (tavix_fuzzer).
# tests/fuzz/run_fuzzers.sh and tests/serato/fuzz/run_fuzzers.sh configure such a build apart
# from the normal one and run its fuzzers.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TAVIX_FUZZ needs clang, for example -DCMAKE_CXX_COMPILER=clang++-14")
endif()
# The scripts configure a Debug build, so the asserts stay in; -O1 keeps the fuzzers fast.
# clang 14 cannot emit the function sanitizer's check data for the parts of a coroutine ("Cannot
# represent a difference across sections"), so that one check of the undefined group is left out.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
  -fno-sanitize-recover=undefined -fno-omit-frame-pointer -O1)
add_link_options(-fsanitize=address,undefined)
# asio 1.22 looks for co_await in clang only as the Coroutines TS; clang 14 has the C++20 one.
add_compile_definitions(ASIO_HAS_CO_AWAIT=1)

# tavix_fuzzer(NAME SOURCES ... DEPS ...)
# A fuzzer: libFuzzer's main over LLVMFuzzerTestOneInput in SOURCES, linked with the libraries.
function(tavix_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tavix_test_endpoints)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
