# SPDX-License-Identifier: Zlib
# The tools installed from a build of ZEK_SOURCE without tests, benchmarks or
# SDL2, as a game team's machine may have it: zekplay is installed with the
# converters, renders offline, and says that live playback is not built in.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE "${WORK}")
run("configure" ${CMAKE_COMMAND} -S "${ZEK_SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DZEK_TESTS=OFF -DZEK_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON)
run("build" ${CMAKE_COMMAND} --build "${WORK}/build")
run("install" ${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix")
foreach(tool zekwav zekbmp zekmml zekplay)
  if(NOT EXISTS "${WORK}/prefix/bin/${tool}")
    message(FATAL_ERROR "install left out bin/${tool}")
  endif()
endforeach()

run("zekplay" "${WORK}/prefix/bin/zekplay" -t 0.5 "${WORK}/demo.wav")
execute_process(COMMAND "${WORK}/prefix/bin/zekplay" --live RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT status EQUAL 1 OR NOT out MATCHES "Live playback is not built in")
  message(FATAL_ERROR "zekplay --live without SDL2 gave status ${status}:\n${out}")
endif()
