# Run at build time (cmake -P): records the profile that the optimised build of the core
# is compiled with, by running the instrumented tools over a corpus of Python sources.
#
#   -DSYNTAX_TOOL=... -DNAMES_TOOL=... -DCOUNT_TOOL=... -DCORPUS=<file of paths>
#   -DCORPUS_ROOT=<the folder the paths are below> -DPROFILE_DIR=<dir> -DSTAMP=<file>
#   -DCORE_TARGET=<name of the core's target>
#
# A run that fails only leaves the profile thinner: the build goes on either way.

file(REMOVE_RECURSE "${PROFILE_DIR}")
file(MAKE_DIRECTORY "${PROFILE_DIR}")
foreach(run "${SYNTAX_TOOL};bench-parse;1" "${SYNTAX_TOOL};bench-regen;1" "${NAMES_TOOL};bench;1"
            "${COUNT_TOOL};${CORPUS_ROOT};1")
  execute_process(COMMAND ${run} INPUT_FILE "${CORPUS}" OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN run " " command)
    message(WARNING "profile training: '${command}' failed (${result}); the core is optimised without its part")
  endif()
endforeach()
# The optimised build looks a source's profile up by its object file's path relative to
# its build folder; a profile recorded under any other name is never found, silently.
file(GLOB core_profiles "${PROFILE_DIR}/CMakeFiles#${CORE_TARGET}.dir#*.gcda")
if(NOT core_profiles)
  message(WARNING "profile training recorded no profile under the names the core's objects look for "
                  "(CMakeFiles#${CORE_TARGET}.dir#...gcda in ${PROFILE_DIR}); the core is optimised without one")
endif()
file(TOUCH "${STAMP}")
