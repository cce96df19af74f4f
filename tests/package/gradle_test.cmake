# SPDX-License-Identifier: Zlib
# The example Android game (examples/android/app) as its build would make it,
# without the Android SDK and NDK: its native library cross compiled by CMake
# as Gradle's externalNativeBuild runs it (TOOLCHAIN for the NDK's, stand-in
# headers for AAudio and the asset manager), zek as a subproject building no
# tool, the assets converted by the installed tools ZEKSFX and ZEKMML into the
# folder the APK takes (again when a file the song includes changes); and
# with no tools at hand, by the tools the build makes for this machine first,
# only those it needs. Then the module's jni/Android.mk built by the stand-in
# for ndk-build and run against the stand-in device with those assets.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(stub "${CMAKE_CURRENT_LIST_DIR}/android")
file(REMOVE_RECURSE "${WORK}")
file(COPY "${ZEK_SOURCE}/examples/android/app" DESTINATION "${WORK}")
set(app "${WORK}/app")
set(build "${WORK}/cmake")
set(assets "${WORK}/zek-assets")

# The flags of a sanitizer stage are for this machine's own builds, not these.
set(plain ${CMAKE_COMMAND} -E env --unset=CFLAGS --unset=CXXFLAGS --unset=LDFLAGS)
function(configure build assets)
  run("configure" ${plain} ${CMAKE_COMMAND} -S "${app}/src/main/cpp" -B "${build}" -G "${GENERATOR}"
      -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} "-DCMAKE_C_FLAGS=-I${stub}/stub"
      -DZEK_SOURCE_DIR=${ZEK_SOURCE} -DGAME_ASSETS_DIR=${assets} ${ARGN})
endfunction()
configure("${build}" "${assets}" -DZEK_SFX_EXECUTABLE=${ZEKSFX} -DZEK_MML_EXECUTABLE=${ZEKMML})
run("build" ${plain} ${CMAKE_COMMAND} --build "${build}")
run("readelf" "${READELF}" -h "${build}/libgame.so")
if(NOT out MATCHES "Machine: +${MACHINE}")
  message(FATAL_ERROR "libgame.so is not built for ${MACHINE}:\n${out}")
endif()
file(GLOB_RECURSE built LIST_DIRECTORIES false "${build}/*")
list(FILTER built INCLUDE REGEX "/(zekwav|zekbmp|zekchr|zekmml|zekmidi|zeksfx|zekplay)$")
if(built)
  message(FATAL_ERROR "the cross build made tools for the target: ${built}")
endif()
foreach(file sfx/coin.eff music/song.score)
  if(NOT EXISTS "${assets}/${file}")
    message(FATAL_ERROR "the build left out the APK's ${file}")
  endif()
endforeach()
file(SIZE "${assets}/music/song.score" before)
file(WRITE "${app}/assets-src/bass.mml" "B @2 l8 o2 c g c g L f g f g\n")
run("rebuild" ${plain} ${CMAKE_COMMAND} --build "${build}")
file(SIZE "${assets}/music/song.score" after)
if(after EQUAL before)
  message(FATAL_ERROR "music/song.score was not compiled again after bass.mml changed")
endif()

# No tool given, none on the PATH: the build makes zeksfx and zekmml for this
# machine, and they convert the same bytes.
configure("${WORK}/cmake-host" "${WORK}/zek-assets-host")
run("build" ${plain} ${CMAKE_COMMAND} --build "${WORK}/cmake-host")
set(host "${WORK}/cmake-host/zek-host-tools/bin")
if(NOT EXISTS "${host}/zeksfx" OR NOT EXISTS "${host}/zekmml" OR EXISTS "${host}/zekwav")
  file(GLOB made "${host}/*")
  message(FATAL_ERROR "the build for this machine made not just zeksfx and zekmml: ${made}")
endif()
foreach(file sfx/coin.eff music/song.score)
  file(READ "${assets}/${file}" want HEX)
  file(READ "${WORK}/zek-assets-host/${file}" got HEX)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${file} made by the tools built for this machine differs")
  endif()
endforeach()

run("ndk-build stand-in" make -f "${stub}/ndk_build.mk" "ANDROID_MK=${app}/jni/Android.mk" "OUT=${WORK}/ndk"
    "ZEK_ROOT=${ZEK_SOURCE}" "CC=${C_COMPILER}" "CXX=${CXX_COMPILER}" "AR=${AR}" "STUB_CFLAGS=-I${stub}/stub")
run("link" "${C_COMPILER}" -std=c11 -Wall -Wextra -I "${stub}/stub" -I "${app}/src/main/cpp" -I "${ZEK_SOURCE}/src/host"
    -I "${ZEK_SOURCE}/src/ndk/jni" "${stub}/game_run.c" "${stub}/stub/stub.c" -L "${WORK}/ndk" -lgame
    "-Wl,-rpath,${WORK}/ndk" -o "${WORK}/game_run")
run("game_run" "${WORK}/game_run" "${assets}")
message(STATUS "${out}")
