# SPDX-License-Identifier: Zlib
# Asset conversion as build steps.
#
#   zek_add_sound(<out.eff> <in.wav>)        runs zekwav
#   zek_add_chr(<out.chr> <in.bmp>)          runs zekbmp
#   zek_add_chr(<out.chr> <in.png>)          runs zekchr --from-png (indexed, grey or RGB)
#   zek_add_chr(<out.chr> <in.png> [TRANSPARENT <N>] [PALETTE <master.png|.chr> [REMAP]])
#                                            ... the PNG's transparent entry must be N; its
#                                            colours checked against (or mapped onto) a master
#   zek_add_score(<out.score> <in.mml>)      runs zekmml: the score's raw records
#   zek_add_score(<out.c> <in.mml> <NAME>)   ... as C source: const _NOTE NAME[], NAME_length
#   zek_add_score(<out.h> <in.mml> <NAME>)   ... the declarations of those, for the game to include
#   zek_add_sfx(<out.eff> <in.sfx>)          runs zeksfx: a sound effect from its recipe
#
# A relative input is taken from the current source directory, a relative
# output is put in the current binary directory. Each call adds one build
# rule: the output is remade when its input (or the converter) changes, and
# the build tool runs independent conversions in parallel. What a converter
# prints reaches the build log only when it fails or the build is verbose
# (VERBOSE=1 in the environment, or CMAKE_VERBOSE_MAKEFILE). List the outputs
# among a target's sources, or in a target of their own:
#
#   zek_add_sound(sfx/jump.eff assets/jump.wav)
#   zek_add_chr(gfx/hero.chr assets/hero.bmp)
#   add_custom_target(game_assets ALL DEPENDS
#     ${CMAKE_CURRENT_BINARY_DIR}/sfx/jump.eff ${CMAKE_CURRENT_BINARY_DIR}/gfx/hero.chr)
#
# The converters run on the build machine. When cross compiling (a game built
# for ARM Android, say) the installed ones may not run there: point
# ZEK_WAV_EXECUTABLE, ZEK_BMP_EXECUTABLE, ZEK_CHR_EXECUTABLE and
# ZEK_MML_EXECUTABLE at converters built for the build machine, or put them on
# its PATH.
include_guard(GLOBAL)

function(_zek_converter var tool)
  if(${var})
    set(${var} "${${var}}" PARENT_SCOPE)
  elseif(TARGET zek::${tool} AND NOT CMAKE_CROSSCOMPILING)
    set(${var} zek::${tool} PARENT_SCOPE)
  else()
    find_program(${var} ${tool} NO_CMAKE_FIND_ROOT_PATH
                 DOC "${tool} that runs on the build machine")
    if(NOT ${var})
      message(FATAL_ERROR "zek: no ${tool} that runs on the build machine; "
                          "set ${var} to its path")
    endif()
    set(${var} "${${var}}" PARENT_SCOPE)
  endif()
endfunction()

# One rule: `tool [OPTIONS...] in out`, remade when in or the DEPENDS change.
function(_zek_add_asset var tool out in)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "" "OPTIONS;DEPENDS")
  if(NOT out OR NOT in OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zek: expected (<output> <input>), got (${out} ${in} ${arg_UNPARSED_ARGUMENTS})")
  endif()
  _zek_converter(${var} ${tool})
  set(command "${${var}}")
  if(TARGET "${command}")
    set(depends "${command}")  # the target, built first
    set(command "$<TARGET_FILE:${command}>")
  else()
    set(depends "${command}")
  endif()
  get_filename_component(in_path "${in}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_path "${out}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(out_dir "${out_path}" DIRECTORY)
  file(MAKE_DIRECTORY "${out_dir}")
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${out_path}")
  # Through a wrapper that shows what the converter prints only when it fails
  # or the build is verbose.
  set(wrapper "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zekConvert.cmake")
  if(CMAKE_VERBOSE_MAKEFILE)
    set(verbose ON)
  else()
    set(verbose OFF)
  endif()
  add_custom_command(OUTPUT "${out_path}"
    COMMAND "${CMAKE_COMMAND}" -DZEK_VERBOSE=${verbose} -P "${wrapper}"
      -- "${command}" ${arg_OPTIONS} "${in_path}" "${out_path}"
    DEPENDS "${in_path}" "${depends}" "${wrapper}" ${arg_DEPENDS}
    COMMENT "Converting ${in} to ${shown}"
    VERBATIM)
endfunction()

function(zek_add_sound out in)
  if(ARGN)
    message(FATAL_ERROR "zek: expected (<output> <input>), got (${ARGV})")
  endif()
  _zek_add_asset(ZEK_WAV_EXECUTABLE zekwav "${out}" "${in}")
endfunction()

function(zek_add_chr out in)
  cmake_parse_arguments(PARSE_ARGV 2 arg "REMAP" "TRANSPARENT;PALETTE" "")
  set(master "")
  get_filename_component(ext "${in}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(png_options)
  if(DEFINED arg_TRANSPARENT)
    list(APPEND png_options --transparent "${arg_TRANSPARENT}")
  endif()
  if(arg_PALETTE)
    get_filename_component(master "${arg_PALETTE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND png_options --palette "${master}")
  endif()
  if(arg_REMAP)
    list(APPEND png_options --remap)
  endif()
  if(arg_UNPARSED_ARGUMENTS OR (arg_REMAP AND NOT arg_PALETTE) OR (png_options AND NOT ext STREQUAL ".png"))
    message(FATAL_ERROR "zek: expected (<output> <input> [TRANSPARENT <N>] [PALETTE <master> [REMAP]]), the "
                        "options for a PNG only, got (${ARGV})")
  endif()
  if(ext STREQUAL ".png")
    _zek_add_asset(ZEK_CHR_EXECUTABLE zekchr "${out}" "${in}" OPTIONS --from-png ${png_options} DEPENDS ${master})
  else()
    _zek_add_asset(ZEK_BMP_EXECUTABLE zekbmp "${out}" "${in}")
  endif()
endfunction()

function(zek_add_score out in)
  set(options)
  if(ARGC EQUAL 3 AND out MATCHES "\\.[hH]$")
    set(options OPTIONS --h "${ARGV2}")
  elseif(ARGC EQUAL 3)
    set(options OPTIONS --c "${ARGV2}")
  elseif(ARGC GREATER 3)
    message(FATAL_ERROR "zek: expected (<output> <input> [NAME]), got (${ARGV})")
  endif()
  _zek_add_asset(ZEK_MML_EXECUTABLE zekmml "${out}" "${in}" ${options})
endfunction()

# zeksfx on the build machine: ZEK_SFX_EXECUTABLE, as the converters' above.
function(zek_add_sfx out in)
  if(ARGN)
    message(FATAL_ERROR "zek: expected (<output> <input>), got (${ARGV})")
  endif()
  _zek_add_asset(ZEK_SFX_EXECUTABLE zeksfx "${out}" "${in}")
endfunction()
