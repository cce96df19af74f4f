# SPDX-License-Identifier: Zlib
# One asset conversion as a build step: runs the command given after `--`.
# A step that succeeds shows only the lines with "warning:" of what the
# command prints; with ZEK_WARNINGS_AS_ERRORS a warning fails the step and
# the output ZEK_OUTPUT is removed, so that the next build runs it again. A
# step that fails shows all of it, as does a verbose build: VERBOSE set in
# the environment (`make VERBOSE=1`, `cmake --build --verbose` with
# Makefiles, `VERBOSE=1 cmake --build` with any generator), or the build tree
# configured with CMAKE_VERBOSE_MAKEFILE.
#   cmake [-DZEK_VERBOSE=ON] [-DZEK_WARNINGS_AS_ERRORS=ON -DZEK_OUTPUT=out] -P zekConvert.cmake -- tool args...
cmake_minimum_required(VERSION 3.18)
set(command)
set(after_marker OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_marker)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_marker ON)
  endif()
endforeach()
if(NOT command)
  message(FATAL_ERROR "usage: cmake -P zekConvert.cmake -- tool args...")
endif()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
list(GET command 0 tool)
get_filename_component(tool "${tool}" NAME)
if(NOT status EQUAL 0)
  message("${out}")
  message(FATAL_ERROR "${tool} failed (${status})")
endif()
if(ZEK_VERBOSE OR NOT "$ENV{VERBOSE}" STREQUAL "")
  message("${out}")
endif()
string(REGEX MATCHALL "[^\n]*warning:[^\n]*" warnings "${out}")
if(NOT warnings)
  return()
endif()
string(REPLACE ";" "\n" warnings "${warnings}")
if(NOT ZEK_VERBOSE AND "$ENV{VERBOSE}" STREQUAL "")
  message("${warnings}")
endif()
if(ZEK_WARNINGS_AS_ERRORS)
  if(ZEK_OUTPUT)
    file(REMOVE "${ZEK_OUTPUT}")
  endif()
  message(FATAL_ERROR "${tool} warned, and ZEK_ASSET_WARNINGS_AS_ERRORS makes that an error")
endif()
