# SPDX-License-Identifier: Zlib
# Android.mk's modules built with a stand-in for ndk-build (android/ndk_build.mk)
# by the machine's compilers, then the docs' Android examples (in EXAMPLES)
# linked against them by the C compiler alone and run against a stand-in for
# the device and the APK (android/stub.c).
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

set(here "${CMAKE_CURRENT_LIST_DIR}/android")
file(REMOVE_RECURSE "${WORK}")
run("ndk-build stand-in" make -f "${here}/ndk_build.mk" "ANDROID_MK=${ZEK_SOURCE}/src/ndk/jni/Android.mk"
    "OUT=${WORK}/ndk" "CXX=${CXX_COMPILER}" "AR=${AR}")
foreach(module zek zek_tones zek_host zek_sfx)
  if(NOT EXISTS "${WORK}/ndk/lib${module}.a")
    message(FATAL_ERROR "Android.mk built no module ${module}")
  endif()
endforeach()
run("link" "${C_COMPILER}" -std=c11 -Wall -Wextra -I "${here}/stub" -I "${EXAMPLES}" -I "${ZEK_SOURCE}/src/host"
    -I "${ZEK_SOURCE}/src/ndk/jni" "${here}/run.c" "${here}/stub/stub.c" "${WORK}/ndk/libzek_host.a"
    "${WORK}/ndk/libzek_tones.a" "${WORK}/ndk/libzek.a" -o "${WORK}/android_run")
file(MAKE_DIRECTORY "${WORK}/apk/sfx" "${WORK}/apk/music")
run("android_run" "${WORK}/android_run" "${WORK}/apk")
message(STATUS "${out}")
