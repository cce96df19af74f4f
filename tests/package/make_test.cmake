# SPDX-License-Identifier: Zlib
# The game of make/, built by make with pkg-config's flags against two
# installs: the static libraries of ZEK_BUILD, and the shared libraries of a
# build of ZEK_SOURCE with BUILD_SHARED_LIBS and no tools, tests or examples:
# each versioned with a soname, linked without the C++ runtime, found by the
# game through LD_LIBRARY_PATH.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

function(make_game prefix)
  file(MAKE_DIRECTORY "${prefix}/game")
  run("make" ${CMAKE_COMMAND} -E env "PKG_CONFIG_PATH=${prefix}/lib/pkgconfig" make -C "${CMAKE_CURRENT_LIST_DIR}/make"
      "OUT=${prefix}/game" "CC=${C_COMPILER}")
  run("game" ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${prefix}/lib" "${prefix}/game/game")
  message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE "${WORK}")
run("install" ${CMAKE_COMMAND} --install "${ZEK_BUILD}" --prefix "${WORK}/static")
foreach(pc zek zek-engine zek-tones zek-sfx)
  if(NOT EXISTS "${WORK}/static/lib/pkgconfig/${pc}.pc")
    message(FATAL_ERROR "install left out lib/pkgconfig/${pc}.pc")
  endif()
endforeach()
make_game("${WORK}/static")

run("configure" ${CMAKE_COMMAND} -S "${ZEK_SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DBUILD_SHARED_LIBS=ON -DZEK_TESTS=OFF -DZEK_BENCH=OFF -DZEK_EXAMPLES=OFF -DZEK_TOOLS=OFF)
run("build" ${CMAKE_COMMAND} --build "${WORK}/build")
run("install" ${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/shared")
file(GLOB tools "${WORK}/shared/bin/*")
file(GLOB archives "${WORK}/shared/lib/*.a")
if(tools OR archives)
  message(FATAL_ERROR "a shared build without tools installed ${tools} ${archives}")
endif()
foreach(lib zek zek_tones zek_host zek_sfx)
  run("readelf" "${READELF}" -d "${WORK}/shared/lib/lib${lib}.so")
  if(NOT out MATCHES "soname: \\[lib${lib}\\.so\\.1\\]" OR out MATCHES "libstdc\\+\\+|libc\\+\\+")
    message(FATAL_ERROR "lib${lib}.so has no soname lib${lib}.so.1, or needs the C++ runtime:\n${out}")
  endif()
endforeach()
make_game("${WORK}/shared")
run("readelf" "${READELF}" -d "${WORK}/shared/game/game")
if(NOT out MATCHES "libzek_host\\.so\\.1" OR NOT out MATCHES "libzek_sfx\\.so\\.1")
  message(FATAL_ERROR "the game does not load the shared libraries:\n${out}")
endif()
