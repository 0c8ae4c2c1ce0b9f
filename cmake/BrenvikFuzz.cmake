# One libFuzzer target, with the address and undefined-behaviour sanitizers (undefined behaviour
# stops the run, as a crash does). SOURCES are compiled into the target, so that the fuzzer sees
# their coverage; LIBS are linked. In the AddressSanitizer test build the target is also replayed
# over CORPUS as a parser suite. Build outside the tests:
#   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
#         -DBRENVIK_FUZZ=ON -DBRENVIK_TESTS=OFF -DBRENVIK_BENCH=OFF
#   ninja -C build/fuzz BVAgentMessageFuzzer     (or `make fuzz`, which builds and runs them all)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "the fuzz targets need clang (libFuzzer)")
endif()
function(brenvik_fuzzer target)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  set(flags -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g -O1)
  add_executable(${target} ${F_SOURCES})
  # Sources include their headers by their path from the source root.
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${flags})
  target_link_options(${target} PRIVATE ${flags})
  if(F_LIBS)
    target_link_libraries(${target} PRIVATE ${F_LIBS})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(BRENVIK_FUZZ_REPLAY)
    brenvik_fuzz_replay(${target} ${F_CORPUS})
  endif()
endfunction()
