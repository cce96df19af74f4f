# SPDX-License-Identifier: Zlib
# One asset conversion as a build step: runs the command given after `--`
# and keeps what it prints out of the build log, unless the step fails (then
# all of it is shown, and the step fails too) or the build is verbose: VERBOSE
# set in the environment (`make VERBOSE=1`, `cmake --build --verbose` with
# Makefiles, `VERBOSE=1 cmake --build` with any generator), or the build tree
# configured with CMAKE_VERBOSE_MAKEFILE.
#   cmake [-DZEK_VERBOSE=ON] -P zekConvert.cmake -- tool args...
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
elseif(ZEK_VERBOSE OR NOT "$ENV{VERBOSE}" STREQUAL "")
  message("${out}")
endif()
