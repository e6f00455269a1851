# Tests that need a tool the machine may lack. Configure never fails for one: the test is
# registered instead as one that names the package to install and ends as skipped, or as
# failed under CI=true, where everything is installed.
#
#   fx_require_tool(<name> <program> <package> [VARIABLE <var>])
#     Finds <program>, its path in <var> (default FX_<PROGRAM>, e.g. FX_PASMO). When it is
#     missing, <name> (a test, or a unit-test program) is marked as lacking it.
#   fx_require_library(<name> <library> <header> <package> [VARIABLE <prefix>])
#     The same for a library and its header: <prefix>_LIBRARY and <prefix>_INCLUDE_DIR
#     (default prefix FX_<LIBRARY>).
#   fx_mark_missing(<name> <what> <package>)
#     Marks <name> as lacking <what> that was looked for otherwise (find_package).
#   fx_add_test(NAME <name> COMMAND ...)
#     add_test, or the skipped stand-in when <name> lacks something; properties are set
#     afterwards as usual (set_tests_properties works on either).
#   fx_skip_if_missing(<name> <result>)
#     <result> is TRUE, and the stand-in registered, when <name> lacks something: for
#     targets (a unit-test program) that must not be built then.
#
# fx_require_* must come before the test or target is added.

set(FX_SKIPPED_TEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/skipped_test.sh)

function(fx_mark_missing name what package)
  set_property(GLOBAL APPEND PROPERTY FX_MISSING_${name} "${what} (Debian package ${package})")
endfunction()

function(fx_require_tool name program package)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "VARIABLE" "")
  if(NOT arg_VARIABLE)
    string(TOUPPER "FX_${program}" arg_VARIABLE)
    string(MAKE_C_IDENTIFIER "${arg_VARIABLE}" arg_VARIABLE)
  endif()
  find_program(${arg_VARIABLE} ${program})
  if(NOT ${arg_VARIABLE})
    fx_mark_missing(${name} "${program}" ${package})
  endif()
endfunction()

function(fx_require_library name library header package)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "VARIABLE" "")
  if(NOT arg_VARIABLE)
    string(TOUPPER "FX_${library}" arg_VARIABLE)
    string(MAKE_C_IDENTIFIER "${arg_VARIABLE}" arg_VARIABLE)
  endif()
  find_path(${arg_VARIABLE}_INCLUDE_DIR ${header})
  find_library(${arg_VARIABLE}_LIBRARY ${library})
  if(NOT ${arg_VARIABLE}_INCLUDE_DIR OR NOT ${arg_VARIABLE}_LIBRARY)
    fx_mark_missing(${name} "lib${library} (${header})" ${package})
  endif()
endfunction()

function(fx_skip_if_missing name result)
  get_property(missing GLOBAL PROPERTY FX_MISSING_${name})
  if(NOT missing)
    set(${result} FALSE PARENT_SCOPE)
    return()
  endif()
  list(JOIN missing ", " missing)
  message(STATUS "Skipped test ${name}: missing ${missing}")
  add_test(NAME ${name} COMMAND sh ${FX_SKIPPED_TEST_SCRIPT} "${name}: missing ${missing}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  set(${result} TRUE PARENT_SCOPE)
endfunction()

function(fx_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "")
  fx_skip_if_missing(${arg_NAME} skipped)
  if(NOT skipped)
    add_test(${ARGV})
  endif()
endfunction()
