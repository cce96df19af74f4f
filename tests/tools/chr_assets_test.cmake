# SPDX-License-Identifier: Zlib
# zek_add_chr on a PNG runs zekchr --from-png, on a BMP zekbmp, and both give
# the bytes zekbmp gives for the BMP. The PNG is zekchr's own picture of that
# file, so the test needs nothing but the two tools.
# With TRANSPARENT and PALETTE ... REMAP it gives what zekchr gives with
# --transparent, --palette and --remap. A warning of zekchr's (the PNG WARNED,
# partly transparent) shows in the build log, alone, and fails the build with
# ZEK_ASSET_WARNINGS_AS_ERRORS:
#   cmake -DZEK_SOURCE=... -DZEKBMP=... -DZEKCHR=... -DBMP=... -DFIXTURES=... -DWARNED=... -DWORK=... -P chr_assets_test.cmake
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(src "${WORK}/game")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/chr_assets/" DESTINATION "${src}")
file(MAKE_DIRECTORY "${src}/assets")
file(COPY_FILE "${BMP}" "${src}/assets/hero.bmp")
run("zekbmp" "${ZEKBMP}" "${BMP}" "${WORK}/expected.chr")
run("zekchr" "${ZEKCHR}" "${WORK}/expected.chr" "${src}/assets/hero.png")
file(COPY_FILE "${src}/assets/hero.png" "${src}/assets/HERO.PNG")
file(COPY_FILE "${FIXTURES}/pngquant-12x10.png" "${src}/assets/quant.png")
file(COPY_FILE "${FIXTURES}/magick-sprite-10x8.png" "${src}/assets/sprite.png")
file(COPY_FILE "${FIXTURES}/pil-master-32.png" "${src}/assets/master.png")
run("zekchr" "${ZEKCHR}" --from-png "${FIXTURES}/pngquant-12x10.png" "${WORK}/quant.chr")
run("zekchr" "${ZEKCHR}" --from-png --palette "${FIXTURES}/pil-master-32.png" --remap
    "${FIXTURES}/magick-sprite-10x8.png" "${WORK}/remapped.chr")
file(COPY_FILE "${WARNED}" "${src}/assets/warned.png")

run("configure" ${CMAKE_COMMAND} -S "${src}" -B "${WORK}/build" -DZEK_SOURCE=${ZEK_SOURCE}
    -DZEK_BMP_EXECUTABLE=${ZEKBMP} -DZEK_CHR_EXECUTABLE=${ZEKCHR})
run("build" ${CMAKE_COMMAND} --build "${WORK}/build")
set(warning "assets/warned.png: warning: entry 0 is partly transparent")
string(REGEX MATCHALL "[^\n]*warning[^\n]*" lines "${out}")
list(LENGTH lines count)
string(FIND "${out}" "${warning}" at)
if(at EQUAL -1 OR NOT count EQUAL 1)
  message(FATAL_ERROR "the build log shows not zekchr's warning, or more than it:\n${out}")
endif()
file(READ "${WORK}/expected.chr" expected HEX)
foreach(name from-png from-upper-case from-bmp)
  file(READ "${WORK}/build/gfx/${name}.chr" got HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "gfx/${name}.chr differs from what zekbmp makes of the BMP")
  endif()
endforeach()
foreach(name quant remapped)
  file(READ "${WORK}/${name}.chr" expected HEX)
  file(READ "${WORK}/build/gfx/${name}.chr" got HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "gfx/${name}.chr differs from what zekchr makes of it")
  endif()
endforeach()

# Warnings as errors: the step fails with the warning shown and leaves no
# output, so the next build fails too.
run("configure" ${CMAKE_COMMAND} -DZEK_ASSET_WARNINGS_AS_ERRORS=ON "${WORK}/build")
file(TOUCH "${src}/assets/warned.png")
foreach(attempt 1 2)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}/build" RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  string(FIND "${out}" "${warning}" at)
  if(status EQUAL 0 OR at EQUAL -1 OR EXISTS "${WORK}/build/gfx/warned.chr")
    message(FATAL_ERROR "a warning with ZEK_ASSET_WARNINGS_AS_ERRORS gave status ${status} and this log:\n${out}")
  endif()
endforeach()
