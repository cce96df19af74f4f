# Installs the build into a fresh prefix and builds the consumer game against
# it: the package is found, the assets are converted and the music compiled at
# build time (and again when one changes), the engine links and renders.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(prefix "${WORK}/prefix")
set(src "${WORK}/game")
set(build "${WORK}/game-build")

run("install" ${CMAKE_COMMAND} --install "${ZEK_BUILD}" --prefix "${prefix}")
foreach(file include/zemint.h bin/zekwav bin/zekbmp bin/zekmml lib/cmake/zek/zekConfig.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "install left out ${file}")
  endif()
endforeach()

file(COPY "${CONSUMER}/" DESTINATION "${src}")
file(MAKE_DIRECTORY "${src}/assets")
run("zeksample wav" "${ZEKSAMPLE}" wav "${src}/assets/coin.wav")
run("zeksample bmp" "${ZEKSAMPLE}" bmp "${src}/assets/coin.bmp")

run("configure" ${CMAKE_COMMAND} -S "${src}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix})
run("build" ${CMAKE_COMMAND} --build "${build}")
run("game" "${build}/game")
message(STATUS "${out}")
file(SIZE "${src}/assets/coin.wav" wav_size)
file(SIZE "${build}/sfx/coin.eff" eff_size)
math(EXPR want "${wav_size} - 44 + 8")
if(NOT eff_size EQUAL want)
  message(FATAL_ERROR "coin.eff has ${eff_size} bytes, expected ${want}")
endif()

# A changed sound is converted again by the next build.
run("zekplay" "${ZEKPLAY}" --no-score -t 0.01 "${src}/assets/coin.wav")
run("rebuild" ${CMAKE_COMMAND} --build "${build}")
file(SIZE "${build}/sfx/coin.eff" eff_size)
math(EXPR want "8 + 2 * 221")  # 0.01 s at 22050 Hz, rounded
if(NOT eff_size EQUAL want)
  message(FATAL_ERROR "coin.eff was not converted again after coin.wav changed (${eff_size} bytes)")
endif()
run("game" "${build}/game")

# A changed score is compiled again, into both of its forms (the game checks
# that they agree).
file(SIZE "${build}/music/song.score" score_size)
file(WRITE "${src}/song.mml" "A t150 l8 c d e f g a b >c\n")
run("rebuild" ${CMAKE_COMMAND} --build "${build}")
file(SIZE "${build}/music/song.score" new_size)
if(new_size EQUAL score_size)
  message(FATAL_ERROR "song.score was not compiled again after song.mml changed")
endif()
run("game" "${build}/game")
message(STATUS "${out}")
