# SPDX-License-Identifier: Zlib
# zek_doc_example(<title> <out>): writes to <out> the C code block of the docs
# (README.md, docs/*.md) whose first line is the comment "/* <title>: ...",
# so that the tests build and run the examples exactly as the docs show them.
# A doc that changes configures the build again.
function(zek_doc_example title out)
  file(GLOB docs "${ZEK_DOCS_ROOT}/README.md" "${ZEK_DOCS_ROOT}/docs/*.md")
  foreach(doc IN LISTS docs)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${doc}")
    file(READ "${doc}" text)
    string(FIND "${text}" "```c\n/* ${title}: " at)
    if(at GREATER -1)
      math(EXPR at "${at} + 5")
      string(SUBSTRING "${text}" ${at} -1 text)
      string(FIND "${text}" "\n```\n" end)
      math(EXPR end "${end} + 1")
      string(SUBSTRING "${text}" 0 ${end} code)
      file(WRITE "${out}" "${code}")
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no C example titled \"${title}\" in the docs")
endfunction()
