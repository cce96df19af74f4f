# SPDX-License-Identifier: Zlib
# Builds the game in GAME the way MODE says and checks what it got:
#   install       install ZEK_BUILD into a fresh prefix, find_package(zek) there
#   subdirectory  add_subdirectory(ZEK_SOURCE) with GoogleTest and Google
#                 Benchmark unfindable: the game gets the engine and its host,
#                 the converters and the asset functions and nothing else of ours
# Then the assets are converted and the music compiled at build time (and
# again when one changes), and the engine and its host link and render.
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

# Writes text into input, builds again, and fails unless output changed.
function(expect_remade output input text)
  file(SIZE "${output}" before)
  file(WRITE "${input}" "${text}")
  run("rebuild" ${CMAKE_COMMAND} --build "${build}")
  file(SIZE "${output}" after)
  if(after EQUAL before)
    message(FATAL_ERROR "${output} was not made again after ${input} changed")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/game")
set(build "${WORK}/game-build")

if(MODE STREQUAL "install")
  set(prefix "${WORK}/prefix")
  run("install" ${CMAKE_COMMAND} --install "${ZEK_BUILD}" --prefix "${prefix}")
  foreach(file include/zemint.h include/zekformats.h include/zekhost.h include/zektones.h lib/libzek_host.a lib/libzek_tones.a
               include/zeksfx.h lib/libzek_sfx.a bin/zekwav bin/zekbmp bin/zekchr bin/zekmml bin/zekmidi
               bin/zekplay bin/zeksfx lib/cmake/zek/zekConfig.cmake)
    if(NOT EXISTS "${prefix}/${file}")
      message(FATAL_ERROR "install left out ${file}")
    endif()
  endforeach()
  set(use_zek -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  set(use_zek -DZEK_SOURCE_DIR=${ZEK_SOURCE}
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
else()
  message(FATAL_ERROR "MODE must be install or subdirectory, not '${MODE}'")
endif()

file(COPY "${GAME}/" DESTINATION "${src}")
file(MAKE_DIRECTORY "${src}/assets")
run("zeksample wav" "${ZEKSAMPLE}" wav "${src}/assets/coin.wav")
run("zeksample bmp" "${ZEKSAMPLE}" bmp "${src}/assets/coin.bmp")

run("configure" ${CMAKE_COMMAND} -S "${src}" -B "${build}" -G "${GENERATOR}"
    -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${use_zek})

if(MODE STREQUAL "subdirectory")
  # Nothing of ours but the engine and the converters: no tests, benchmarks
  # or examples, no build type written into the game's cache, no warning
  # flags on the game's own sources, no install rules.
  foreach(dir tests bench examples fuzz src/play)
    if(EXISTS "${build}/zek/${dir}")
      message(FATAL_ERROR "the subproject configured its ${dir} folder")
    endif()
  endforeach()
  load_cache("${build}" READ_WITH_PREFIX cache_ CMAKE_BUILD_TYPE)
  if(cache_CMAKE_BUILD_TYPE)
    message(FATAL_ERROR "the subproject set the game's build type to ${cache_CMAKE_BUILD_TYPE}")
  endif()
  file(STRINGS "${build}/compile_commands.json" game_command REGEX "\"command\":.* [^ ]*/game\\.c\"")
  if(NOT game_command OR game_command MATCHES "-Wall|-Wextra")
    message(FATAL_ERROR "the game's own source got our warning flags:\n${game_command}")
  endif()
endif()

run("build" ${CMAKE_COMMAND} --build "${build}")
if(MODE STREQUAL "subdirectory")
  # Of our tools only those the assets need, built for this machine: no
  # zekchr (the game has no PNG) nor its libraries, no zekmidi.
  file(GLOB_RECURSE built LIST_DIRECTORIES false "${build}/zek/*")
  list(FILTER built INCLUDE REGEX "/(zekchr|zekmidi|zekplay|libzekchr_[a-z]+\\.a)$")
  if(built OR NOT EXISTS "${build}/zek/src/mml/zekmml")
    message(FATAL_ERROR "the game's build made more tools than its assets use, or not zekmml: ${built}")
  endif()
endif()
# The converters' own output stays out of the build log.
if(out MATCHES "Header of")
  message(FATAL_ERROR "the build log shows what zekwav prints:\n${out}")
endif()
run("game" "${build}/game")
message(STATUS "${out}")
file(SIZE "${src}/assets/coin.wav" wav_size)
file(SIZE "${build}/sfx/coin.eff" eff_size)
math(EXPR want "${wav_size} - 44 + 8")
if(NOT eff_size EQUAL want)
  message(FATAL_ERROR "coin.eff has ${eff_size} bytes, expected ${want}")
endif()

# A changed sound is converted again by the next build; a verbose build shows
# what the converter prints.
run("zekplay" "${ZEKPLAY}" --no-score -t 0.01 "${src}/assets/coin.wav")
run("rebuild" ${CMAKE_COMMAND} -E env VERBOSE=1 ${CMAKE_COMMAND} --build "${build}")
if(NOT out MATCHES "Header of")
  message(FATAL_ERROR "a verbose build hides what zekwav prints:\n${out}")
endif()
file(SIZE "${build}/sfx/coin.eff" eff_size)
math(EXPR want "8 + 2 * 221")  # 0.01 s at 22050 Hz, rounded
if(NOT eff_size EQUAL want)
  message(FATAL_ERROR "coin.eff was not converted again after coin.wav changed (${eff_size} bytes)")
endif()
run("game" "${build}/game")

# A changed file that a score includes compiles it again.
expect_remade("${build}/music/tune.score" "${src}/bass.mml" "B @2 l8 o2 c g c g L a g a g\n")

# A changed score is compiled again, into both of its forms (the game checks
# that they agree).
expect_remade("${build}/music/song.score" "${src}/song.mml" "A t150 l8 c d e f g a b >c\n")
run("game" "${build}/game")
message(STATUS "${out}")

# A sound effect made from its recipe, and made again when the recipe changes;
# synth renders the recipe itself and compares.
run("synth" "${build}/synth")
expect_remade("${build}/sfx/beep.eff" "${src}/beep.sfx" "frequency = 660\nsustain = 150 ms\nrepeat = 20 ms\n")
run("synth" "${build}/synth")

# A conversion that fails fails the build and shows why.
file(WRITE "${src}/assets/coin.wav" "not a WAV")
execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(status EQUAL 0 OR NOT out MATCHES "ERROR: ")
  message(FATAL_ERROR "a failing conversion gave status ${status} and this log:\n${out}")
endif()

if(MODE STREQUAL "subdirectory")
  run("install" ${CMAKE_COMMAND} --install "${build}" --prefix "${WORK}/prefix")
  file(GLOB_RECURSE installed "${WORK}/prefix/*")
  if(installed)
    message(FATAL_ERROR "the subproject added install rules: ${installed}")
  endif()
endif()
