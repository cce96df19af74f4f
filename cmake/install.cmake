# SPDX-License-Identifier: Zlib
# Every install rule of the project. `cmake --install` puts in place the engine
# as a library (static, or shared with BUILD_SHARED_LIBS) with zemint.h and the file formats' zekformats.h, its host library with zekhost.h and the
# tone tables with zektones.h, the sound-effect synthesis with zeksfx.h, the
# converters zekwav and zekbmp, the picture tool zekchr, the score compiler
# zekmml, the MIDI converter zekmidi, the sound-effect designer zeksfx, the
# player zekplay, and a CMake package: a game writes find_package(zek), links
# zek::host (or zek::zek with hooks of its own) and turns its assets into
# engine files at build time with zek_add_sound / zek_add_chr / zek_add_score
# / zek_add_sfx; and pkg-config files for builds that are not CMake's.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zek CACHE STRING
    "Where the zek CMake package goes, below the install prefix")

install(TARGETS zek zek_tones zek_host zek_sfx EXPORT zekTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/src/ndk/jni/zemint.h
              ${PROJECT_SOURCE_DIR}/src/ndk/jni/zekformats.h
              ${PROJECT_SOURCE_DIR}/src/host/zektones.h
              ${PROJECT_SOURCE_DIR}/src/host/zekhost.h
              ${PROJECT_SOURCE_DIR}/src/sfx/zeksfx.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The tools a game's team runs, each also a target of the package (zek::NAME)
# for build steps, where the build makes them (ZEK_TOOLS). A new tool goes
# into this list.
if(zek_build_tools)
  set(zek_tools zekwav zekbmp zekchr zekmml zekmidi zeksfx)
  install(TARGETS ${zek_tools} EXPORT zekTargets
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# zekplay, for auditioning scores and effects, where the examples are built
# (the default); live playback only where SDL2 was found, else it says so.
if(TARGET zekplay)
  install(TARGETS zekplay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT zekTargets NAMESPACE zek:: FILE zekTargets.cmake
        DESTINATION ${ZEK_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zekConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/zekConfig.cmake
  INSTALL_DESTINATION ${ZEK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zekConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/zekConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/zekConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/zekAssets.cmake
  ${CMAKE_CURRENT_LIST_DIR}/zekConvert.cmake
  DESTINATION ${ZEK_INSTALL_CMAKEDIR})

# pkg-config: zek (the host, what a game links, with the tone tables and the
# engine), zek-engine (the engine alone, for hooks of the game's own),
# zek-tones and zek-sfx. Relocatable: the prefix is found from the file's own
# folder, so that an install moved elsewhere (or made with --prefix) works.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(pc_libdir "${CMAKE_INSTALL_LIBDIR}")
else()
  string(REGEX REPLACE "[^/]+" ".." pc_up "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  set(pc_prefix "\${pcfiledir}/${pc_up}")
  set(pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
function(zek_pkg_config name lib requires description)
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY CONTENT [[
prefix=@pc_prefix@
libdir=@pc_libdir@
includedir=@pc_includedir@

Name: @name@
Description: @description@
Version: @PROJECT_VERSION@
Requires: @requires@
Libs: -L${libdir} -l@lib@
Cflags: -I${includedir}
]])
endfunction()
zek_pkg_config(zek-engine zek "" "zek's sound engine (zemint.h, zekformats.h); the program defines its globals and hooks")
zek_pkg_config(zek-tones zek_tones "zek-engine" "zek's tone tables (zektones.h)")
zek_pkg_config(zek zek_host "zek-tones zek-engine" "zek's sound engine with its host (zekhost.h): what a game links")
zek_pkg_config(zek-sfx zek_sfx "" "zek's sound-effect synthesis from recipes (zeksfx.h)")
install(DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/ DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The licence goes with every installed copy.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zek)
