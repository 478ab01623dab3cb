# Profile-guided optimisation of the core (GCC 11 or later).
#
# The parser, the tree and the counting of references are most of vorn's time, and their
# branches and calls are predictable from real code: compiled with a profile of themselves
# at work they run about a fifth faster. So a build first builds an instrumented copy of
# the core and its tools in a build of its own (below the build folder, in pgo/build),
# runs the tools over the standard library of the Python it builds for (parsing,
# regenerating, and counting its references as one package), and then compiles the core
# with the profile that run recorded. Both builds name their object files alike relative to their
# build folders, which is how the profile finds its way from one to the other.
#
# VORN_PGO=OFF builds without (as the test build does, where speed does not matter);
# compilers other than GCC 11 or later always do.

option(VORN_PGO "Compile the core with a profile of itself parsing the standard library" ON)
# Set in the instrumented build only: the folder its runs write the profile to.
set(VORN_PGO_GENERATE_DIR "" CACHE PATH "internal: build the instrumented copy, writing its profile here")

set(vorn_pgo_supported OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 11 AND NOT CMAKE_CROSSCOMPILING)
  set(vorn_pgo_supported ON)
endif()
# The training corpus is the standard library; without one there is nothing to train on.
if(VORN_PGO AND vorn_pgo_supported AND NOT VORN_PGO_GENERATE_DIR AND NOT IS_DIRECTORY "${Python_STDLIB}")
  message(STATUS "vorn: no standard library found at '${Python_STDLIB}'; building without a profile")
  set(vorn_pgo_supported OFF)
endif()

if(VORN_PGO_GENERATE_DIR)
  add_compile_options(-fprofile-generate=${VORN_PGO_GENERATE_DIR} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -fprofile-update=single)
  add_link_options(-fprofile-generate)
elseif(VORN_PGO AND vorn_pgo_supported)
  include(ExternalProject)
  set(vorn_pgo_build ${CMAKE_BINARY_DIR}/pgo/build)
  set(vorn_pgo_profile ${CMAKE_BINARY_DIR}/pgo/profile)
  set(vorn_pgo_stamp ${CMAKE_BINARY_DIR}/pgo/trained.stamp)
  ExternalProject_Add(vorn_pgo_instrumented
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${vorn_pgo_build}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DPython_EXECUTABLE=${Python_EXECUTABLE} -DVORN_PGO=OFF -DVORN_BUILD_TESTS=OFF
               -DVORN_PGO_GENERATE_DIR=${vorn_pgo_profile}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${vorn_pgo_build} --target vorn-syntax vorn-names vorn-count
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${vorn_pgo_build}/vorn-syntax ${vorn_pgo_build}/vorn-names ${vorn_pgo_build}/vorn-count)

  # The corpus: every module of the standard library, its tests included.
  file(GLOB_RECURSE vorn_pgo_sources ${Python_STDLIB}/*.py)
  list(FILTER vorn_pgo_sources EXCLUDE REGEX "/site-packages/")
  list(JOIN vorn_pgo_sources "\n" vorn_pgo_corpus)
  file(WRITE ${CMAKE_BINARY_DIR}/pgo/corpus.txt "${vorn_pgo_corpus}\n")

  add_custom_command(OUTPUT ${vorn_pgo_stamp}
    COMMAND ${CMAKE_COMMAND} -DSYNTAX_TOOL=${vorn_pgo_build}/vorn-syntax -DNAMES_TOOL=${vorn_pgo_build}/vorn-names
            -DCOUNT_TOOL=${vorn_pgo_build}/vorn-count -DCORPUS_ROOT=${Python_STDLIB}
            -DCORPUS=${CMAKE_BINARY_DIR}/pgo/corpus.txt -DPROFILE_DIR=${vorn_pgo_profile} -DSTAMP=${vorn_pgo_stamp}
            -DCORE_TARGET=vorn_core
            -P ${CMAKE_SOURCE_DIR}/cmake/profile_training.cmake
    DEPENDS vorn_pgo_instrumented ${vorn_pgo_build}/vorn-syntax ${vorn_pgo_build}/vorn-names ${vorn_pgo_build}/vorn-count
            ${CMAKE_SOURCE_DIR}/cmake/profile_training.cmake
    COMMENT "Recording the profile of the core at work"
    VERBATIM)
  add_custom_target(vorn_pgo_profile DEPENDS ${vorn_pgo_stamp})
endif()

# Compiles `target` with the recorded profile, when there is one to record. Its objects
# are compiled again whenever the profile is recorded again.
function(vorn_use_profile target)
  if(NOT TARGET vorn_pgo_profile)
    return()
  endif()
  add_dependencies(${target} vorn_pgo_profile)
  # A function the runs never reached is compiled as if there were no profile, not as
  # cold code; a source changed since the run only loses its profile, it is no error.
  # Counts that two threads raced on (the instrumented copy updates them unlocked) are
  # smoothed rather than failing the build.
  target_compile_options(${target} PRIVATE -fprofile-use=${vorn_pgo_profile} -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                                           -fprofile-partial-training -fprofile-correction -Wno-missing-profile
                                           -Wno-coverage-mismatch)
  get_target_property(sources ${target} SOURCES)
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${vorn_pgo_stamp})
endfunction()
