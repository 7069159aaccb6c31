# Options that make a build cheaper without changing what it checks; ./test turns them on (see
# there). None of them changes the optimisation level or the floating point flags.

# SKIRACE_LINKER: the linker the compiler driver uses (-fuse-ld=NAME), for example lld.
set(SKIRACE_LINKER "" CACHE STRING "Linker for -fuse-ld= (empty: the compiler's default)")
if(SKIRACE_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=${SKIRACE_LINKER}" SKIRACE_HAVE_LINKER_${SKIRACE_LINKER})
  if(NOT SKIRACE_HAVE_LINKER_${SKIRACE_LINKER})
    message(FATAL_ERROR "SKIRACE_LINKER=${SKIRACE_LINKER}: the compiler cannot link with -fuse-ld=${SKIRACE_LINKER}")
  endif()
  add_link_options(-fuse-ld=${SKIRACE_LINKER})
endif()

# SKIRACE_LINE_DEBUG_INFO: line tables and function names only (-g1) instead of full debug
# information (-g). Backtraces and sanitizer reports still name every function, file and line;
# a debugger shows no local variables.
option(SKIRACE_LINE_DEBUG_INFO "Debug information as line tables only (-g1)" OFF)
if(SKIRACE_LINE_DEBUG_INFO)
  foreach(lang C CXX)
    foreach(config DEBUG RELWITHDEBINFO)
      string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
    endforeach()
  endforeach()
endif()

# SKIRACE_TEST_OPTIMIZATION: the optimisation flag for the test programs' own sources (for
# example -Og); empty keeps the build type's. The libraries under test (the simulation, the
# renderer, the replays) always keep the build type's level.
set(SKIRACE_TEST_OPTIMIZATION "" CACHE STRING "Optimisation flag for the test programs' own sources")
if(SKIRACE_TEST_OPTIMIZATION AND NOT SKIRACE_TEST_OPTIMIZATION MATCHES "^-O[0-3gs]$")
  message(FATAL_ERROR "SKIRACE_TEST_OPTIMIZATION must be one of -O0 -O1 -O2 -O3 -Og -Os, not '${SKIRACE_TEST_OPTIMIZATION}'")
endif()

# SKIRACE_TEST_UNITY: the test programs' own sources are compiled N to a unit (CMake's unity
# build), so that the GoogleTest headers and the headers of the code under test are read once per
# unit instead of once per source; empty or 0 compiles each source alone. A source that cannot
# share a unit is marked SKIP_UNITY_BUILD_INCLUSION where its program is made.
set(SKIRACE_TEST_UNITY "" CACHE STRING "Test sources compiled to one unit (0 or empty: each alone)")
if(SKIRACE_TEST_UNITY AND NOT SKIRACE_TEST_UNITY MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SKIRACE_TEST_UNITY must be a whole number, not '${SKIRACE_TEST_UNITY}'")
endif()

# SKIRACE_UNITY: the libraries' and programs' sources are compiled N to a unit as well (empty or
# 0: each alone). It halves what a whole build compiles; a changed source recompiles its unit
# (with 8, a game source rebuilds and relinks in 9 to 13 s at -j2). Sources that each define the
# same names for themselves are marked SKIP_UNITY_BUILD_INCLUSION where their library is made.
set(SKIRACE_UNITY "" CACHE STRING "Library and program sources compiled to one unit (0 or empty: each alone)")
if(SKIRACE_UNITY AND NOT SKIRACE_UNITY MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SKIRACE_UNITY must be a whole number, not '${SKIRACE_UNITY}'")
endif()
if(SKIRACE_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SKIRACE_UNITY})
endif()

# SKIRACE_TEST_PCH: the test programs share one precompiled GoogleTest header (clang only: gcc's
# precompiled headers cost as much to load as they save). Not with a compiler launcher such as
# ccache, which caches the compiles already and cannot cache those that use a precompiled header.
option(SKIRACE_TEST_PCH "Precompile the GoogleTest headers for the test programs (clang)" OFF)
set(SKIRACE_USE_TEST_PCH OFF)
if(SKIRACE_TEST_PCH AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(SKIRACE_USE_TEST_PCH ON)
endif()

# SKIRACE_BENCHMARKS: the benchmark programs are part of the default build. OFF leaves them out
# of it (each can still be built by name) in a build that never runs them.
option(SKIRACE_BENCHMARKS "Build the benchmark programs with everything" ON)

# skirace_leave_out_benchmarks(): after all folders are added; with SKIRACE_BENCHMARKS OFF, the
# programs named *_benchmark and everything in tests/bench are built only on request.
function(skirace_leave_out_benchmarks)
  if(SKIRACE_BENCHMARKS)
    return()
  endif()
  skirace_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    if(target MATCHES "_benchmark$" OR folder STREQUAL "${PROJECT_SOURCE_DIR}/tests/bench")
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()

function(skirace_collect_targets out dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    skirace_collect_targets(more ${subdir})
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# SKIRACE_SHARED_TESTS: the game's test programs (skirace_test and skirace_gl_test naming `game`
# or `game_test_support`) link the game, the platform and the runtime as one shared library,
# libskirace_game.so (game/CMakeLists.txt), instead of each linking the static libraries. A
# changed game source then relinks that library and the programs that are measured or shipped
# (Game.exe, the benchmarks: still static, as before), not every test program: a program does
# not relink when only a shared library it links has changed (LINK_DEPENDS_NO_SHARED). The
# libraries in it are position independent (-fno-semantic-interposition: calls inside a library
# stay as direct as in a program); the programs' own sources are compiled as before.
option(SKIRACE_SHARED_TESTS "Link the game's test programs against one shared game library" ON)
if(SKIRACE_SHARED_TESTS)
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
endif()

# SKIRACE_THIN_ARCHIVES: the static libraries are thin archives (an index of the object files
# instead of their copies): writing libgame.a after a changed source costs nothing. No static
# library leaves the build folder.
option(SKIRACE_THIN_ARCHIVES "Make the static libraries thin archives" ON)
if(SKIRACE_THIN_ARCHIVES)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()
