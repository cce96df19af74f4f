# SPDX-License-Identifier: Zlib
# The build step of zek's tools for the build machine (zekAssets.cmake's
# zek_host_tools): builds in BUILD the tools that TOOLS, a file, lists.
#   cmake -DBUILD=dir -DTOOLS=file -P zekHostTools.cmake
cmake_minimum_required(VERSION 3.18)
file(READ "${TOOLS}" tools)
set(targets)
foreach(tool IN LISTS tools)
  list(APPEND targets --target ${tool})
endforeach()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --config Release ${targets} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zek: the tools for the build machine did not build (${status})")
endif()
