# SPDX-License-Identifier: Zlib
# The example game (examples/game) run headless as a player would hear it:
# SDL's dummy video and disk audio drivers, its actions from SCRIPT, what it
# posted recorded; then the same requests rendered offline. The device's
# samples must be the offline render's, sample for sample, silent while the
# game is paused, and each jump on a beat of the song that plays.
#   cmake -DGAME=... -DASSETS=... -DSCRIPT=... -DWORK=... -P game_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run("game" ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk "SDL_DISKAUDIOFILE=${WORK}/live.raw"
    "${GAME}" "${ASSETS}" --script "${SCRIPT}" "${WORK}/played.script")
message(STATUS "${out}")
run("offline" "${GAME}" "${ASSETS}" --offline "${WORK}/played.script" "${WORK}/offline.raw")

# The title at 120 beats a minute from sample 0; the level at 150 from the
# end of the fade that "3400 next" starts (a second long).
file(STRINGS "${WORK}/played.script" jumps REGEX "^@[0-9]+ jump$")
list(LENGTH jumps count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the game played ${count} jumps, not the script's 3")
endif()
math(EXPR level "4400 * 22050 / 1000")
foreach(jump IN LISTS jumps)
  string(REGEX REPLACE "^@([0-9]+) jump$" "\\1" at "${jump}")
  if(at LESS level)
    math(EXPR off "${at} % 11025")
  else()
    math(EXPR off "(${at} - ${level}) % 8820")
  endif()
  if(NOT off EQUAL 0)
    message(FATAL_ERROR "a jump at sample ${at}, ${off} samples past the song's beat")
  endif()
endforeach()

file(SIZE "${WORK}/offline.raw" size)
file(SIZE "${WORK}/live.raw" live_size)
if(live_size LESS size)
  message(FATAL_ERROR "the device played ${live_size} bytes, fewer than the ${size} rendered offline")
endif()
file(READ "${WORK}/offline.raw" offline HEX)
file(READ "${WORK}/live.raw" live LIMIT ${size} HEX)
if(NOT live STREQUAL offline)
  message(FATAL_ERROR "the game's sound differs from the offline render of its actions")
endif()

# Paused from 2300 ms to 2800 ms: silent from the first 512-sample buffer
# after the one, up to the first after the other (hex digits: 4 a sample).
math(EXPR from "(2300 * 22050 / 1000 + 511) / 512 * 512 * 4")
math(EXPR to "(2800 * 22050 / 1000 + 511) / 512 * 512 * 4")
math(EXPR length "${to} - ${from}")
string(SUBSTRING "${offline}" ${from} ${length} paused)
string(SUBSTRING "${offline}" 0 ${from} before)
if(paused MATCHES "[1-9a-f]" OR NOT before MATCHES "[1-9a-f]")
  message(FATAL_ERROR "the game is not silent while paused, or silent before")
endif()
