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
# the build tool runs independent conversions in parallel. A score is remade
# when a file it includes changes too: zekmml writes a dependency file that
# the build tool reads (Ninja, Makefiles from CMake 3.20, any generator from
# 3.21; with older CMake and other generators only the main .mml counts, so
# touch it after editing an included file).
#
# A step that succeeds shows only the warnings its converter prints (lines
# with "warning:"); with ZEK_ASSET_WARNINGS_AS_ERRORS a warning fails the
# step and removes its output. All that a converter prints reaches the build
# log when it fails or the build is verbose (VERBOSE=1 in the environment, or
# CMAKE_VERBOSE_MAKEFILE). List the outputs among a target's sources, or in a
# target of their own:
#
#   zek_add_sound(sfx/jump.eff assets/jump.wav)
#   zek_add_chr(gfx/hero.chr assets/hero.bmp)
#   add_custom_target(game_assets ALL DEPENDS
#     ${CMAKE_CURRENT_BINARY_DIR}/sfx/jump.eff ${CMAKE_CURRENT_BINARY_DIR}/gfx/hero.chr)
#
# The converters run on the build machine: ZEK_WAV_EXECUTABLE,
# ZEK_BMP_EXECUTABLE, ZEK_CHR_EXECUTABLE, ZEK_MML_EXECUTABLE and
# ZEK_SFX_EXECUTABLE name them; unset, a step takes the package's own tool
# (zek::zekwav, ...) where it is built for the build machine, else the
# tool of that name on the PATH. When cross compiling (a game built for ARM
# Android, say) the package's tools run on the target only: install zek's
# tools on the build machine or point those variables at them; in zek's
# source tree (add_subdirectory) without either, the build makes the tools
# it needs for the build machine first (_zek_host_tool).
include_guard(GLOBAL)
# The paths in the dependency files are absolute; Ninja takes them as they
# stand.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()

option(ZEK_ASSET_WARNINGS_AS_ERRORS "Fail an asset build step when its converter warns" OFF)

# The command of a step that runs tool, into _zek_command (a target, or a
# path), and what the step waits for, into _zek_depends.
function(_zek_converter var tool)
  if(${var})
    set(command "${${var}}")
    set(depends "${${var}}")
  elseif(TARGET zek::${tool} AND NOT CMAKE_CROSSCOMPILING)
    set(command zek::${tool})
    set(depends zek::${tool})
  else()
    find_program(${var} ${tool} NO_CMAKE_FIND_ROOT_PATH
                 DOC "${tool} that runs on the build machine")
    get_property(source GLOBAL PROPERTY ZEK_SOURCE_TREE)
    if(${var})
      set(command "${${var}}")
      set(depends "${${var}}")
    elseif(source)
      _zek_host_tool(${tool} "${source}" command)
      set(depends "${command}" zek_host_tools)
    else()
      message(FATAL_ERROR "zek: no ${tool} that runs on the build machine; "
                          "install zek's tools there or set ${var} to its path")
    endif()
  endif()
  set(_zek_command "${command}" PARENT_SCOPE)
  set(_zek_depends "${depends}" PARENT_SCOPE)
endfunction()

# Cross compiling in zek's source tree with no tool at hand: zek built again
# for the build machine, by its default compilers, into zek-host-tools of
# the build folder (its own CMake project, configured and built as a step of
# this build), making only the tools the asset steps ask for.
function(_zek_host_tool tool source out)
  set(dir "${CMAKE_BINARY_DIR}/zek-host-tools")
  if(NOT TARGET zek_host_tools)
    include(ExternalProject)
    message(STATUS "zek: no tools for the build machine found: building them in ${dir}")
    set(tools zekwav zekbmp zekchr zekmml zeksfx)
    list(TRANSFORM tools PREPEND "${dir}/bin/" OUTPUT_VARIABLE byproducts)
    ExternalProject_Add(zek_host_tools
      SOURCE_DIR "${source}"
      BINARY_DIR "${dir}"
      PREFIX "${dir}/step"
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_MAKE_PROGRAM=${CMAKE_MAKE_PROGRAM}
        -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${dir}/bin -DCMAKE_RUNTIME_OUTPUT_DIRECTORY_RELEASE=${dir}/bin
        -DZEK_TESTS=OFF -DZEK_BENCH=OFF -DZEK_EXAMPLES=OFF -DZEK_INSTALL=OFF -DZEK_TOOLS=OFF
      BUILD_COMMAND "${CMAKE_COMMAND}" "-DBUILD=${dir}" "-DTOOLS=${dir}/tools.txt"
        -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zekHostTools.cmake"
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${byproducts}
      INSTALL_COMMAND "")
    # The tools the steps named, known once the whole project is read.
    file(GENERATE OUTPUT "${dir}/tools.txt" CONTENT "$<TARGET_PROPERTY:zek_host_tools,ZEK_HOST_TOOLS>")
  endif()
  set_property(TARGET zek_host_tools APPEND PROPERTY ZEK_HOST_TOOLS ${tool})
  set(${out} "${dir}/bin/${tool}" PARENT_SCOPE)
endfunction()

# One rule: `tool [--depfile out.d] [OPTIONS...] in out`; DEPFILE for a
# converter that reads more than its input and names what it read; remade
# when in or the DEPENDS change.
function(_zek_add_asset var tool out in)
  cmake_parse_arguments(PARSE_ARGV 4 arg "DEPFILE" "" "OPTIONS;DEPENDS")
  if(NOT out OR NOT in OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zek: expected (<output> <input>), got (${out} ${in} ${arg_UNPARSED_ARGUMENTS})")
  endif()
  _zek_converter(${var} ${tool})
  set(command "${_zek_command}")
  set(depends "${_zek_depends}")  # a target is built first
  if(TARGET "${command}")
    set(command "$<TARGET_FILE:${command}>")
  endif()
  get_filename_component(in_path "${in}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(out_path "${out}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  get_filename_component(out_dir "${out_path}" DIRECTORY)
  file(MAKE_DIRECTORY "${out_dir}")
  file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${out_path}")
  # Where the generator reads a step's dependency file (add_custom_command's
  # DEPFILE).
  set(depfile)
  if(arg_DEPFILE AND (CMAKE_GENERATOR MATCHES "Ninja" OR CMAKE_VERSION VERSION_GREATER_EQUAL 3.21
                      OR (CMAKE_GENERATOR MATCHES "Makefiles" AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.20)))
    set(arg_OPTIONS --depfile "${out_path}.d" ${arg_OPTIONS})
    set(depfile DEPFILE "${out_path}.d")
  endif()
  # Through a wrapper that shows only the converter's warnings, unless it
  # fails or the build is verbose.
  set(wrapper "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/zekConvert.cmake")
  if(CMAKE_VERBOSE_MAKEFILE)
    set(verbose ON)
  else()
    set(verbose OFF)
  endif()
  if(ZEK_ASSET_WARNINGS_AS_ERRORS)
    set(strict ON)
  else()
    set(strict OFF)
  endif()
  add_custom_command(OUTPUT "${out_path}"
    COMMAND "${CMAKE_COMMAND}" -DZEK_VERBOSE=${verbose} -DZEK_WARNINGS_AS_ERRORS=${strict}
      "-DZEK_OUTPUT=${out_path}" -P "${wrapper}" -- "${command}" ${arg_OPTIONS} "${in_path}" "${out_path}"
    DEPENDS "${in_path}" "${depends}" "${wrapper}" ${arg_DEPENDS}
    ${depfile}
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
  _zek_add_asset(ZEK_MML_EXECUTABLE zekmml "${out}" "${in}" DEPFILE ${options})
endfunction()

function(zek_add_sfx out in)
  if(ARGN)
    message(FATAL_ERROR "zek: expected (<output> <input>), got (${ARGV})")
  endif()
  _zek_add_asset(ZEK_SFX_EXECUTABLE zeksfx "${out}" "${in}")
endfunction()
