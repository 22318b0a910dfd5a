# Helpers every module uses, so that the kinds of build stay consistent.
#
#   dusk_library(name [STATIC|INTERFACE] SOURCES ... [LIBS ...] [PUBLIC_LIBS ...] [STRICT_FP] [HOT] [NOUNITY] [PCH header...])
#   dusk_executable(name SOURCES ... [LIBS ...] [NOUNITY])   program and tools (release, asan)
#   dusk_test(name SOURCES ... [LIBS ...] [NOSAN] [TSAN] [TSAN_ONLY] [XVFB] [SPLIT] [NOUNITY] [NOGROUP]
#             [LABELS ...] [ENV ...] [ARGS ...] [DEFINES ...] [TIMEOUT s])
#   dusk_test(name OF other [NOSAN] [TSAN] ... [ENV ...] [ARGS ...])   another run of other's program
#   dusk_test_group(gname)   the folder's test programs become one, gname ([NOGROUP] keeps a test's own)
#   dusk_fuzz(name SOURCES ... [LIBS ...] [SECONDS s] [CORPUS dir] [FLAGS ...])
#   dusk_bench(name SOURCES ... [LIBS ...] [NOUNITY])
#
# Tests run in the asan build; NOSAN tests only in the release build; TSAN
# tests also in the tsan build, TSAN_ONLY ones only there. Fuzz harnesses
# exist only in the asan build, benchmarks only in the release build (where a
# short smoke run is a test).

include_guard(GLOBAL)

set(DUSK_ROOT ${CMAKE_SOURCE_DIR})
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
if(DUSK_KIND STREQUAL "release")
  find_package(benchmark REQUIRED)
endif()

# lld links the many test programs in about half the time of ld.bfd. One
# thread a link: Ninja already runs links side by side, and lld's own threads
# only add CPU time on a busy machine.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld DUSK_HAS_LLD)
if(DUSK_HAS_LLD)
  add_link_options(-fuse-ld=lld -Wl,--threads=1)
endif()

# SDL's headers would pull in every x86 intrinsic header there is, about a
# second of g++'s time in each file that includes SDL.h; our SIMD code
# includes the one header it uses.
add_compile_definitions(SDL_DISABLE_IMMINTRIN_H)

# Warnings for our own code only; third-party headers come in as SYSTEM.
set(DUSK_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wformat=2 -Wnon-virtual-dtor -Wcast-align)

# The checked kinds carry line tables only (-g1): sanitizer reports and
# back-traces keep their files and lines, and the build does a quarter less
# work than with full debug information.
# The sanitised kind is clang's: it builds the fuzz harnesses too, against
# the same libraries, so the sanitised code compiles once for the tests and
# the fuzzers. Libraries and harnesses carry libFuzzer's coverage and -O1
# (fuzzing speed); the test sources compile at -O0, which clang does in
# half the time of g++'s -Og (dusk_test_options).
set(DUSK_FUZZ OFF)
if(DUSK_KIND STREQUAL "asan")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the asan kind needs clang (CC=clang CXX=clang++): it builds the fuzz harnesses")
  endif()
  set(DUSK_FUZZ ON)
  set(DUSK_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(-O1 -g1 ${DUSK_SAN_FLAGS})
  # Without its timestamp a precompiled header and the compiles that use it
  # can come from the compiler cache.
  add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
  add_link_options(${DUSK_SAN_FLAGS})
elseif(DUSK_KIND STREQUAL "tsan")
  # -Og: under the sanitizer g++ compiles in about half the time of -O1,
  # and the tests run as fast.
  add_compile_options(-Og -g1 -fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(DUSK_KIND STREQUAL "fuzz")
  message(FATAL_ERROR "the fuzz harnesses are built by the asan kind")
else()
  if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
  endif()
  # Line tables, as in the checked kinds: profiles and back-traces keep
  # their files and lines, and the build does a fifth less work than -g.
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG")
endif()

# Unity builds of the programs (tests, tools, benchmarks): a program's own
# sources compile in batches of DUSK_UNITY_BATCH, one translation unit a
# batch, so the headers they share are parsed, instantiated and generated
# once a batch instead of once a file. Libraries too, but for the release
# kind's HOT ones, whose inner loops the benchmarks hold to goals: they stay
# file by file, as they were measured. A batched object is one archive
# member, so a program that reaches one of its files links every file's
# references: the files of a library that call what only some of its
# programs link form a library of their own (the world's step, whose calls
# dusk_world_rules defines, is dusk_world_step, apart from dusk_world), or
# the library says NOUNITY; the link fails with "undefined symbol" where
# one is missing. The files of a batch share one scope: two that define the
# same name in an anonymous namespace (or as static) fail with "redefinition
# of" or "call of overloaded ... is ambiguous". Rename one (or name the
# file's namespace after the file, or share one definition from a header),
# or list the later file in cmake/unity_alone.txt so that it compiles on its
# own, or give the program or library NOUNITY.
# The batch files are written here rather than by CMake's UNITY_BUILD, whose
# files include each source by its absolute path: the compiler cache then
# misses every batch in a clone at another path (CI's), where these, which
# include sources from the repository root, hit.
# -DDUSK_UNITY=OFF builds file by file.
option(DUSK_UNITY "compile each program's sources in batches" ON)
set(DUSK_UNITY_BATCH 16 CACHE STRING "source files in one unity batch")
# A test group's batches are larger: its files share the project headers
# of the code they test, which cost most of a batch's compile (two app test
# batches of 16 and 11 files: 24 s apart, 16.6 s as one).
set(DUSK_TEST_UNITY_BATCH 48 CACHE STRING "source files in one unity batch of a test group")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unity_alone.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity_alone.txt DUSK_UNITY_ALONE REGEX "^[^#]")
function(dusk_unity target nounity)
  set(batch_size ${DUSK_UNITY_BATCH})
  if(ARGC GREATER 2)
    set(batch_size ${ARGV2})
  endif()
  get_target_property(srcs ${target} SOURCES)
  list(LENGTH srcs n)
  if(NOT DUSK_UNITY OR nounity OR n LESS 2)
    return()
  endif()
  set(batched)
  set(alone)
  foreach(src IN LISTS srcs)
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${DUSK_ROOT} ${abs})
    file(RELATIVE_PATH in_build ${CMAKE_BINARY_DIR} ${abs})
    if(rel MATCHES "\\.(cpp|cc|cxx)$" AND NOT rel IN_LIST DUSK_UNITY_ALONE AND NOT rel MATCHES "^\\.\\."
       AND in_build MATCHES "^\\.\\.")
      list(APPEND batched ${rel})
    else()
      list(APPEND alone ${src})
    endif()
  endforeach()
  list(LENGTH batched nb)
  if(nb LESS 2)
    return()
  endif()
  # The batches take the sources' place; Ninja follows the included sources
  # through the compiler's dependency lists.
  set_property(TARGET ${target} PROPERTY SOURCES ${alone})
  foreach(rel IN LISTS batched)
    set_property(GLOBAL APPEND PROPERTY DUSK_UNITY_BATCHED "${CMAKE_CURRENT_SOURCE_DIR}|${DUSK_ROOT}/${rel}")
  endforeach()
  target_include_directories(${target} PRIVATE ${DUSK_ROOT})
  dusk_unity_write(files ${CMAKE_CURRENT_BINARY_DIR}/${target}.unity ${batch_size} ${batched})
  target_sources(${target} PRIVATE ${files})
endfunction()

# A batch compiles with its target's flags only: a file's own options,
# definitions or precompiled-header opt-out would be dropped without a word
# (the reader once lost its -O3 and SSSE3 that way). Checked once the whole
# tree is configured, since the properties are set after the target.
function(dusk_unity_check)
  get_property(entries GLOBAL PROPERTY DUSK_UNITY_BATCHED)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 dir)
    list(GET parts 1 src)
    foreach(prop COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS SKIP_PRECOMPILE_HEADERS INCLUDE_DIRECTORIES)
      get_property(value SOURCE ${src} DIRECTORY ${dir} PROPERTY ${prop})
      if(value)
        file(RELATIVE_PATH rel ${DUSK_ROOT} ${src})
        message(FATAL_ERROR "${rel} sets ${prop} of its own, which its unity batch would drop: "
                            "list it in cmake/unity_alone.txt or give its target NOUNITY")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${DUSK_ROOT} CALL dusk_unity_check)

# dusk_unity_write(OUT DIR SIZE SOURCES...): the batch files DIR/unity_N.cxx,
# SIZE sources each (paths from the repository root), in OUT.
function(dusk_unity_write out dir size)
  set(files)
  set(batch 0)
  set(count 0)
  set(text "/* generated by cmake/Dusk.cmake */\n")
  foreach(rel IN LISTS ARGN)
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR count "${count} + 1")
    if(count EQUAL size)
      file(CONFIGURE OUTPUT ${dir}/unity_${batch}.cxx CONTENT "${text}" @ONLY)
      list(APPEND files ${dir}/unity_${batch}.cxx)
      math(EXPR batch "${batch} + 1")
      set(count 0)
      set(text "/* generated by cmake/Dusk.cmake */\n")
    endif()
  endforeach()
  if(count GREATER 0)
    file(CONFIGURE OUTPUT ${dir}/unity_${batch}.cxx CONTENT "${text}" @ONLY)
    list(APPEND files ${dir}/unity_${batch}.cxx)
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Library sources spend about half their compile parsing headers, most of
# it the standard library's: they compile against a precompiled header of
# the standard headers they share, one for each set of flags (a header made
# with other code-generation flags would not be used). A library with heavy
# headers of its own lists them as PCH and gets a header of its own. The
# g++ kinds and the sanitised clang kind: clang refuses a header made with a
# macro the command line defines otherwise, so its shared headers are made
# with no -D macro (a library's own come after the header); the
# clang-release peer stays as it was.
set(DUSK_LIB_PCH <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>)
# clang reads a precompiled header lazily: the JSON library there costs the
# files that don't use it nothing, and saves a second or two in each that
# does. g++ loads the whole header into every file, so its kinds leave it out.
if(DUSK_KIND STREQUAL "asan")
  list(APPEND DUSK_LIB_PCH <nlohmann/json.hpp>)
endif()
set(DUSK_LIB_PCH_ON OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR DUSK_KIND STREQUAL "asan")
  set(DUSK_LIB_PCH_ON ON)
endif()
# libFuzzer's coverage of the libraries the harnesses link (and of the
# harnesses): a library's code is the same for its tests and its fuzzers.
set(DUSK_FUZZ_COVERAGE)
if(DUSK_FUZZ)
  set(DUSK_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()
function(dusk_library_pch_options name variant)
  target_compile_options(${name} PRIVATE ${DUSK_WARNINGS} ${DUSK_FUZZ_COVERAGE})
  if(variant MATCHES "strict_fp")
    target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)
  endif()
  if(variant MATCHES "hot")
    target_compile_options(${name} PRIVATE -O3)
  endif()
  if(variant MATCHES "reentrant")
    target_compile_options(${name} PRIVATE -D_REENTRANT)
  endif()
  if(variant MATCHES "test_code")
    target_compile_options(${name} PRIVATE -g0)
  endif()
endfunction()
# pkg-config's SDL2_image gives -D_REENTRANT, a macro g++'s header must be
# made with as well: VAR gains _reentrant where one of LIBS brings it.
function(dusk_pch_macros var libs)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set(variant ${${var}})
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^PkgConfig::" AND TARGET ${lib})
      get_target_property(opts ${lib} INTERFACE_COMPILE_OPTIONS)
      if("-D_REENTRANT" IN_LIST opts AND NOT variant MATCHES "_reentrant")
        string(APPEND variant _reentrant)
      endif()
    endif()
  endforeach()
  set(${var} ${variant} PARENT_SCOPE)
endfunction()

# Programs (tools, the game, benchmarks) parse the same standard headers:
# one precompiled header for them, made as a program so that it takes
# their position-independent-executable code generation.
function(dusk_program_pch name libs)
  if(NOT DUSK_LIB_PCH_ON)
    return()
  endif()
  set(variant plain)
  dusk_pch_macros(variant "${libs}")
  if(NOT TARGET dusk_program_pch_${variant})
    add_executable(dusk_program_pch_${variant} EXCLUDE_FROM_ALL ${DUSK_ROOT}/cmake/program_pch.cpp)
    target_compile_options(dusk_program_pch_${variant} PRIVATE ${DUSK_WARNINGS})
    if(variant MATCHES "reentrant")
      target_compile_options(dusk_program_pch_${variant} PRIVATE -D_REENTRANT)
    endif()
    target_precompile_headers(dusk_program_pch_${variant} PRIVATE ${DUSK_LIB_PCH})
  endif()
  target_precompile_headers(${name} REUSE_FROM dusk_program_pch_${variant})
endfunction()

function(dusk_library_pch variant)
  if(TARGET dusk_lib_pch_${variant})
    return()
  endif()
  add_library(dusk_lib_pch_${variant} STATIC EXCLUDE_FROM_ALL ${DUSK_ROOT}/cmake/lib_pch.cpp)
  dusk_library_pch_options(dusk_lib_pch_${variant} ${variant})
  target_precompile_headers(dusk_lib_pch_${variant} PRIVATE ${DUSK_LIB_PCH})
endfunction()

# Libraries are built only where something links them (EXCLUDE_FROM_ALL in
# every kind but asan, which builds them all), so the release and tsan
# builds compile only what their own programs need.
function(dusk_library name)
  cmake_parse_arguments(A "INTERFACE;STRICT_FP;HOT;NOUNITY" "" "SOURCES;LIBS;PUBLIC_LIBS;INCLUDES;PCH" ${ARGN})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${DUSK_ROOT})
    target_link_libraries(${name} INTERFACE ${A_LIBS} ${A_PUBLIC_LIBS})
    return()
  endif()
  set(excl)
  if(NOT DUSK_KIND STREQUAL "asan")
    set(excl EXCLUDE_FROM_ALL)
  endif()
  add_library(${name} STATIC ${excl} ${A_SOURCES})
  if(NOT A_HOT OR NOT DUSK_KIND STREQUAL "release")
    dusk_unity(${name} "${A_NOUNITY}")
  endif()
  target_include_directories(${name} PUBLIC ${DUSK_ROOT} ${A_INCLUDES})
  target_compile_options(${name} PRIVATE ${DUSK_WARNINGS} ${DUSK_FUZZ_COVERAGE})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_LIBS})
  if(A_STRICT_FP)
    # Arithmetic these sources fix to the bit: no contraction, no fast-math.
    target_compile_options(${name} PRIVATE -ffp-contract=off -fno-fast-math)
  endif()
  set(variant plain)
  if(A_STRICT_FP)
    set(variant strict_fp)
  endif()
  # The sanitised kind's test support libraries (tests/) drop their line
  # tables as the test sources do (dusk_test_options), but keep the library
  # flags otherwise: at -O0 their table writers and pixel loops ran the
  # tests up to twice as long.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${DUSK_ROOT}/tests/" in_tests)
  if(in_tests EQUAL 0 AND DUSK_KIND STREQUAL "asan")
    target_compile_options(${name} PRIVATE -g0)
    set(variant test_code)
  endif()
  if(A_HOT AND DUSK_KIND STREQUAL "release")
    # Inner loops that benchmarks hold to a goal; -O3 keeps IEEE semantics.
    target_compile_options(${name} PRIVATE -O3)
    string(APPEND variant _hot)
  endif()
  dusk_pch_macros(variant "${A_LIBS};${A_PUBLIC_LIBS}")
  if(A_PCH AND DUSK_LIB_PCH_ON)
    target_precompile_headers(${name} PRIVATE ${DUSK_LIB_PCH} ${A_PCH})
  elseif(DUSK_LIB_PCH_ON)
    dusk_library_pch(${variant})
    target_precompile_headers(${name} REUSE_FROM dusk_lib_pch_${variant})
  endif()
endfunction()

function(dusk_executable name)
  cmake_parse_arguments(A "NOUNITY" "" "SOURCES;LIBS" ${ARGN})
  if(DUSK_KIND STREQUAL "tsan")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  dusk_unity(${name} "${A_NOUNITY}")
  target_compile_options(${name} PRIVATE ${DUSK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  dusk_program_pch(${name} "${A_LIBS}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endfunction()

# A test program's own compile options; the shared header must be made with
# the same ones to be used.
function(dusk_test_options name)
  target_compile_options(${name} PRIVATE ${DUSK_WARNINGS})
  if(DUSK_KIND STREQUAL "release")
    # A release test's own sources are assertion code: -Og with line tables
    # compiles them in well under half the time, and the code under test
    # keeps the release flags.
    target_compile_options(${name} PRIVATE -Og -g1)
  endif()
  if(DUSK_KIND STREQUAL "asan")
    # Assertion code as well: clang's -O0 compiles it in half the time of
    # -O1, and the code under test keeps -O1. Without line tables, which
    # cost clang a fifth of what is left (g++ next to nothing): a failed
    # assertion names its file and line itself, a sanitizer report names
    # the test code's frames by function, and the frames of the code under
    # test keep their files and lines.
    target_compile_options(${name} PRIVATE -O0 -g0)
  endif()
endfunction()

# Test sources compile against one precompiled header of gtest and the
# standard headers they share; it is built as a program so it takes the
# tests' own code-generation flags.
if(DUSK_KIND STREQUAL "asan" OR DUSK_KIND STREQUAL "tsan" OR DUSK_KIND STREQUAL "release")
  add_executable(dusk_test_pch EXCLUDE_FROM_ALL ${DUSK_ROOT}/tests/test_pch.cpp)
  dusk_test_options(dusk_test_pch)
  target_link_libraries(dusk_test_pch PRIVATE GTest::gtest Threads::Threads)
  target_precompile_headers(dusk_test_pch PRIVATE <gtest/gtest.h> <algorithm> <array> <cstdint> <cstring>
                            <filesystem> <fstream> <functional> <map> <memory> <optional> <sstream> <string>
                            <string_view> <vector>)
  # As the libraries' (the framework's context header brings JSON in).
  if(DUSK_KIND STREQUAL "asan")
    target_precompile_headers(dusk_test_pch PRIVATE <nlohmann/json.hpp>)
  endif()
endif()

# TSAN_ONLY tests exist only in the tsan build: a subset of an asan test's
# cases that only ThreadSanitizer adds to. OF reuses another dusk_test's
# program (no SOURCES): the same binary run again with other ARGS or ENV.
# SPLIT registers one test per TEST or TEST_F case of the sources (run with
# --gtest_filter), so a long program's cases run in parallel and each keeps
# the whole timeout, and a NAME_cases test fails unless the cases registered
# are exactly those the program lists. The registered names are left in
# NAME_TESTS for set_tests_properties.
# The suites (TEST, TEST_F, TEST_P, TYPED_TEST, TYPED_TEST_P) the sources
# define, in OUT, and in OUT_FILTER the --gtest_filter patterns that select
# their cases and no other suite's: a TEST_P case runs as Prefix/Suite.Case/N,
# a typed one as Suite/N.Case or Prefix/Suite/N.Case.
function(dusk_test_suites out out_filter)
  set(suites)
  set(patterns)
  foreach(src IN LISTS ARGN)
    get_filename_component(src ${src} ABSOLUTE)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${src})
      continue()
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
    file(READ ${src} text)
    string(REGEX MATCHALL "(^|\n)[ \t]*(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*"
           found "${text}")
    foreach(f IN LISTS found)
      string(REGEX REPLACE "^[ \t\n]*(TYPED_TEST_P|TYPED_TEST|TEST_P|TEST_F|TEST)[ \t]*\\([ \t\n]*([A-Za-z0-9_]+)$" "\\1;\\2" kv "${f}")
      list(GET kv 0 kind)
      list(GET kv 1 suite)
      if(kind STREQUAL "TEST_P")
        set(p "*/${suite}.*")
      elseif(kind STREQUAL "TYPED_TEST")
        set(p "${suite}/*")
      elseif(kind STREQUAL "TYPED_TEST_P")
        set(p "*/${suite}/*")
      else()
        set(p "${suite}.*")
      endif()
      list(APPEND suites ${suite})
      list(APPEND patterns ${p})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(REMOVE_DUPLICATES patterns)
  list(JOIN patterns ":" filter)
  set(${out} ${suites} PARENT_SCOPE)
  set(${out_filter} "${filter}" PARENT_SCOPE)
endfunction()

# dusk_test_group(gname) at the top of a folder's CMakeLists: its test
# programs become one program, gname, whose sources share unity batches, so
# the gtest, standard library and project headers' inline code is compiled
# once a batch instead of once a program. Each test keeps its name and
# properties and runs gname with a --gtest_filter of its own suites; a suite
# may belong to one member only. Left out, with a program of their own:
# NOGROUP, NOMAIN, NOUNITY and TSAN_ONLY tests and those whose ARGS pick cases.
# Each member's name stays a target that builds gname (and whatever is added
# to it with add_dependencies). A member whose program must not share its
# process with others (an operator new of its own, a preloaded library) says
# NOGROUP.
function(dusk_test_group gname)
  set_property(DIRECTORY PROPERTY DUSK_TEST_GROUP ${gname})
  # A deferred call's arguments are read when it runs: pass the name as text.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL dusk_test_group_make [[${gname}]])")
endfunction()

function(dusk_test_group_make gname)
  get_property(members GLOBAL PROPERTY DUSK_GROUP_${gname}_MEMBERS)
  if(NOT members)
    return()
  endif()
  get_property(srcs GLOBAL PROPERTY DUSK_GROUP_${gname}_SOURCES)
  get_property(libs GLOBAL PROPERTY DUSK_GROUP_${gname}_LIBS)
  get_property(suites GLOBAL PROPERTY DUSK_GROUP_${gname}_SUITES)
  get_property(defines GLOBAL PROPERTY DUSK_GROUP_${gname}_DEFINES)
  list(REMOVE_DUPLICATES srcs)
  add_executable(${gname} ${srcs})
  dusk_unity(${gname} OFF ${DUSK_TEST_UNITY_BATCH})
  dusk_test_options(${gname})
  list(REMOVE_DUPLICATES defines)
  target_compile_definitions(${gname} PRIVATE ${defines})
  target_link_libraries(${gname} PRIVATE ${libs} dusk_run_command_fixture GTest::gtest GTest::gtest_main
                                         Threads::Threads)
  target_include_directories(${gname} PRIVATE ${DUSK_ROOT})
  target_precompile_headers(${gname} REUSE_FROM dusk_test_pch)
  set_target_properties(${gname} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(m IN LISTS members)
    get_target_property(deps ${m} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${gname} ${deps})
    endif()
  endforeach()
  # No case of the program may go unrun: each suite it lists is a member's.
  list(JOIN suites "," joined)
  add_custom_command(TARGET ${gname} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${CMAKE_COMMAND}
                             -DPROGRAM=$<TARGET_FILE:${gname}> -DSUITES=${joined}
                             -P ${DUSK_ROOT}/cmake/CheckTestGroup.cmake
                     VERBATIM)
endfunction()

# dusk_window_tests(TEST...): tests that drive a real window on an X server
# of their own (the program's runs, xdotool's keys and drags, mode switches)
# run one at a time, each holding half of the test slots, so they run beside
# the other tests rather than alone (a 2-core machine would leave its other
# core idle for minutes) without a fully loaded machine starving the window
# they drive. The slots are the cores this configure may use (nproc follows
# the affinity mask; CMake's own count does not). A high cost starts them
# first where ctest has no timings of its own yet: left to the end, their
# chain would run with the other slots idle.
execute_process(COMMAND nproc OUTPUT_VARIABLE _dusk_cores OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE _dusk_nproc_status)
if(NOT _dusk_nproc_status EQUAL 0 OR NOT _dusk_cores MATCHES "^[0-9]+$")
  cmake_host_system_information(RESULT _dusk_cores QUERY NUMBER_OF_LOGICAL_CORES)
endif()
math(EXPR DUSK_WINDOW_TEST_SLOTS "(${_dusk_cores} + 1) / 2")
function(dusk_window_tests)
  foreach(t ${ARGN})
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES RESOURCE_LOCK dusk_window PROCESSORS ${DUSK_WINDOW_TEST_SLOTS}
                                           COST 1000)
    endif()
  endforeach()
endfunction()

function(dusk_test name)
  cmake_parse_arguments(A "NOSAN;TSAN;TSAN_ONLY;XVFB;NOMAIN;SPLIT;NOUNITY;NOGROUP" "TIMEOUT;OF"
                        "SOURCES;LIBS;LABELS;ENV;ARGS;DEFINES" ${ARGN})
  set(want FALSE)
  if(A_TSAN_ONLY)
    if(DUSK_KIND STREQUAL "tsan")
      set(want TRUE)
    endif()
  elseif(A_NOSAN)
    if(DUSK_KIND STREQUAL "release")
      set(want TRUE)
    endif()
  elseif(DUSK_KIND STREQUAL "asan")
    set(want TRUE)
  endif()
  if(A_TSAN AND DUSK_KIND STREQUAL "tsan")
    set(want TRUE)
  endif()
  if(NOT want)
    return()
  endif()
  if(A_OF)
    if(A_SOURCES OR A_LIBS OR A_SPLIT)
      message(FATAL_ERROR "dusk_test(${name} OF ${A_OF}) takes its program from ${A_OF}")
    endif()
    set(exe ${A_OF})
    get_property(group GLOBAL PROPERTY DUSK_GROUP_OF_${A_OF})
    if(group)
      set(exe ${group})
      if(NOT A_ARGS MATCHES "--gtest_filter")
        get_property(filter GLOBAL PROPERTY DUSK_GROUP_FILTER_${A_OF})
        list(PREPEND A_ARGS --gtest_filter=${filter})
      endif()
    endif()
  else()
    set(exe ${name})
    get_property(group DIRECTORY PROPERTY DUSK_TEST_GROUP)
  endif()
  if(group AND NOT A_OF AND NOT A_NOGROUP AND NOT A_NOMAIN AND NOT A_NOUNITY AND NOT A_TSAN_ONLY
     AND NOT A_ARGS MATCHES "--gtest_filter")
    dusk_test_suites(suites filter ${A_SOURCES})
    if(NOT suites)
      message(FATAL_ERROR "dusk_test(${name}): no test suite found in its sources for group ${group}")
    endif()
    foreach(s IN LISTS suites)
      get_property(owner GLOBAL PROPERTY DUSK_GROUP_${group}_SUITE_${s})
      if(owner)
        message(FATAL_ERROR "dusk_test(${name}): suite ${s} is also ${owner}'s, in group ${group}")
      endif()
      set_property(GLOBAL PROPERTY DUSK_GROUP_${group}_SUITE_${s} ${name})
    endforeach()
    set(abs)
    foreach(src IN LISTS A_SOURCES)
      get_filename_component(src ${src} ABSOLUTE)
      list(APPEND abs ${src})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY DUSK_GROUP_${group}_MEMBERS ${name})
    set_property(GLOBAL APPEND PROPERTY DUSK_GROUP_${group}_SOURCES ${abs})
    set_property(GLOBAL APPEND PROPERTY DUSK_GROUP_${group}_LIBS ${A_LIBS})
    set_property(GLOBAL APPEND PROPERTY DUSK_GROUP_${group}_SUITES ${suites})
    # Definitions apply to the whole program: one value a macro.
    foreach(d IN LISTS A_DEFINES)
      string(REGEX REPLACE "=.*" "" macro "${d}")
      get_property(had GLOBAL PROPERTY DUSK_GROUP_${group}_DEFINE_${macro})
      if(had AND NOT had STREQUAL d)
        message(FATAL_ERROR "dusk_test(${name}): ${d} but ${had} in group ${group}")
      endif()
      set_property(GLOBAL PROPERTY DUSK_GROUP_${group}_DEFINE_${macro} ${d})
      set_property(GLOBAL APPEND PROPERTY DUSK_GROUP_${group}_DEFINES ${d})
    endforeach()
    set_property(GLOBAL PROPERTY DUSK_GROUP_OF_${name} ${group})
    set_property(GLOBAL PROPERTY DUSK_GROUP_FILTER_${name} "${filter}")
    # The member's name builds the group's program.
    add_custom_target(${name})
    add_dependencies(${name} ${group})
    set(exe ${group})
    if(NOT A_SPLIT)
      list(PREPEND A_ARGS --gtest_filter=${filter})
    endif()
  elseif(NOT A_OF)
    add_executable(${name} ${A_SOURCES})
    dusk_unity(${name} "${A_NOUNITY}")
    dusk_test_options(${name})
    target_compile_definitions(${name} PRIVATE ${A_DEFINES})
    if(A_NOMAIN)
      target_link_libraries(${name} PRIVATE ${A_LIBS} dusk_run_command_fixture GTest::gtest Threads::Threads)
    else()
      target_link_libraries(${name} PRIVATE ${A_LIBS} dusk_run_command_fixture GTest::gtest GTest::gtest_main
                                             Threads::Threads)
    endif()
    target_include_directories(${name} PRIVATE ${DUSK_ROOT})
    target_precompile_headers(${name} REUSE_FROM dusk_test_pch)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endif()
  set(wrap)
  if(A_XVFB)
    set(wrap ${DUSK_ROOT}/scripts/run-xvfb.sh)
    list(APPEND A_LABELS xvfb)
  endif()

  # Every test of this program: NAME, or NAME.Suite.Case for each case.
  set(tests)
  if(A_SPLIT)
    if(A_ARGS MATCHES "--gtest_filter")
      message(FATAL_ERROR "dusk_test(${name} SPLIT) picks its cases itself")
    endif()
    set(cases)
    foreach(src IN LISTS A_SOURCES)
      get_filename_component(src ${src} ABSOLUTE)
      # A new case in the source configures again and is registered.
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${src})
      file(READ ${src} text)
      if(text MATCHES "(^|\n)[ \t]*(TEST_P|TYPED_TEST|TYPED_TEST_P)[ \t]*\\(")
        message(FATAL_ERROR "dusk_test(${name} SPLIT): ${src} has parameterised or typed cases; list them by hand")
      endif()
      string(REGEX MATCHALL "(^|\n)[ \t]*TEST(_F)?[ \t]*\\([ \t\n]*[A-Za-z_][A-Za-z0-9_]*[ \t\n]*,[ \t\n]*[A-Za-z_][A-Za-z0-9_]*"
             found "${text}")
      foreach(f IN LISTS found)
        string(REGEX REPLACE ".*TEST(_F)?[ \t]*\\([ \t\n]*([A-Za-z0-9_]+)[ \t\n]*,[ \t\n]*([A-Za-z0-9_]+)$" "\\2.\\3" c "${f}")
        list(APPEND cases ${c})
      endforeach()
    endforeach()
    if(NOT cases)
      message(FATAL_ERROR "dusk_test(${name} SPLIT): no TEST or TEST_F case found")
    endif()
    foreach(c IN LISTS cases)
      list(APPEND tests ${name}.${c})
      add_test(NAME ${name}.${c}
               COMMAND ${DUSK_ROOT}/scripts/run-test.sh ${CMAKE_BINARY_DIR}/tmp/${name}/${c}
                       ${wrap} $<TARGET_FILE:${exe}> --gtest_filter=${c} ${A_ARGS})
    endforeach()
    list(JOIN cases "," joined)
    set(only)
    if(suites)
      list(JOIN suites "," only)
      set(only -DSUITES=${only})
    endif()
    add_test(NAME ${name}_cases
             COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${exe}> -DCASES=${joined} ${only}
                     -P ${DUSK_ROOT}/cmake/CheckTestCases.cmake)
  else()
    set(tests ${name})
    add_test(NAME ${name} COMMAND ${DUSK_ROOT}/scripts/run-test.sh ${CMAKE_BINARY_DIR}/tmp/${name}
                                  ${wrap} $<TARGET_FILE:${exe}> ${A_ARGS})
  endif()
  set(env "DUSK_SOURCE_DIR=${DUSK_ROOT}" "DUSK_BINARY_DIR=${CMAKE_BINARY_DIR}" ${A_ENV})
  set_tests_properties(${tests} PROPERTIES ENVIRONMENT "${env}"
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(A_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${A_LABELS}")
  endif()
  if(A_TIMEOUT)
    set_tests_properties(${tests} PROPERTIES TIMEOUT ${A_TIMEOUT})
  endif()
  set(${name}_TESTS ${tests} PARENT_SCOPE)
endfunction()

# The fuzz folders' programs (harnesses and seed writers) compile against one
# precompiled header of the standard headers, made by a program so that it
# takes their code-generation flags. Applied once every module has added its
# programs, to the programs of the fuzz folders.
function(dusk_fuzz_pch_programs)
  add_executable(dusk_fuzz_pch EXCLUDE_FROM_ALL ${DUSK_ROOT}/cmake/fuzz_pch.cpp)
  target_compile_options(dusk_fuzz_pch PRIVATE ${DUSK_FUZZ_COVERAGE})
  target_precompile_headers(dusk_fuzz_pch PRIVATE ${DUSK_LIB_PCH})
  get_property(dirs DIRECTORY ${DUSK_ROOT} PROPERTY SUBDIRECTORIES)
  foreach(dir IN LISTS dirs)
    file(RELATIVE_PATH rel ${DUSK_ROOT} ${dir})
    if(NOT rel MATCHES "^fuzz/")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_compile_options(${t} PRIVATE ${DUSK_FUZZ_COVERAGE})
        target_precompile_headers(${t} REUSE_FROM dusk_fuzz_pch)
      endif()
    endforeach()
  endforeach()
endfunction()
if(DUSK_FUZZ)
  cmake_language(DEFER DIRECTORY ${DUSK_ROOT} CALL dusk_fuzz_pch_programs)
endif()

# A fuzz harness is also a test: it runs for a bounded time and a crash fails it.
function(dusk_fuzz name)
  cmake_parse_arguments(A "" "SECONDS;CORPUS" "SOURCES;LIBS;FLAGS" ${ARGN})
  if(NOT DUSK_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 20)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${DUSK_ROOT})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name}.corpus)
  set(seeds)
  if(A_CORPUS)
    set(seeds ${A_CORPUS})
  endif()
  # The committed corpus that long runs grew (scripts/fuzz-corpus.sh): each
  # run replays what they reached, so a short run from a fresh clone starts
  # where they ended. Only read; run-fuzz.sh leaves it out until it exists.
  list(APPEND seeds ${DUSK_ROOT}/fuzz/corpora/${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${DUSK_ROOT}/scripts/run-fuzz.sh $<TARGET_FILE:${name}> ${work} ${A_SECONDS} ${seeds} -- ${A_FLAGS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()

function(dusk_bench name)
  cmake_parse_arguments(A "NOUNITY" "" "SOURCES;LIBS;ARGS" ${ARGN})
  if(NOT DUSK_KIND STREQUAL "release")
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  dusk_unity(${name} "${A_NOUNITY}")
  target_compile_options(${name} PRIVATE ${DUSK_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${DUSK_ROOT})
  dusk_program_pch(${name} "${A_LIBS}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  # The smoke run proves the benchmark builds and runs; real numbers come from
  # running it by hand (scripts/bench.sh). DUSK_BENCH_SMOKE shrinks the fixed
  # work of the benchmarks that ask for it (bench/smoke.h).
  add_test(NAME ${name}_smoke COMMAND ${DUSK_ROOT}/scripts/run-test.sh ${CMAKE_BINARY_DIR}/tmp/${name}_smoke
                                      $<TARGET_FILE:${name}> --benchmark_min_time=0.01 ${A_ARGS})
  set_tests_properties(${name}_smoke PROPERTIES LABELS bench
                       ENVIRONMENT "DUSK_SOURCE_DIR=${DUSK_ROOT};DUSK_BINARY_DIR=${CMAKE_BINARY_DIR};DUSK_BENCH_SMOKE=1")
endfunction()
