# The framework as a CMake package that applications outside this tree find
# with find_package(webshell CONFIG), in the install component "webshell"
# (the product's package takes only its own component):
#
#   include/webshell/        the public headers, and nothing else of the tree
#   lib/                     the static libraries
#   lib/webshell/            the third-party archives, where the build makes them
#   libexec/webshell/        the build-time generators (web files, PNG icons)
#   lib/cmake/webshell/      webshellConfig.cmake, its version, the targets and
#                            webshellEmbed.cmake
#
# An application links webshell::webshell (the core and the backend) and,
# for child processes, webshell::shell. Paths in the package are relative to
# where it lies, so a prefix can be moved after installing.
#
# Included at the end of webshell/CMakeLists.txt, once its targets exist.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The framework's own version: its public headers, not the product's release.
set(WEBSHELL_VERSION 0.1.0)
set(_webshell_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/webshell)

if(WEBSHELL_BACKEND STREQUAL "gtk")
  set(_webshell_backend_target webshell_gtk)
else()
  set(_webshell_backend_target webshell_cocoa)
endif()

# The names an application uses, the same in the build tree (aliases) and in
# the installed package (webshell::<export name>).
set_target_properties(webshell PROPERTIES EXPORT_NAME webshell)
set_target_properties(webshell_process PROPERTIES EXPORT_NAME shell)
set_target_properties(webshell_core PROPERTIES EXPORT_NAME core)
set_target_properties(webshell_json_codec PROPERTIES EXPORT_NAME json_codec)
set_target_properties(${_webshell_backend_target} PROPERTIES EXPORT_NAME ${WEBSHELL_BACKEND})
set_target_properties(webshell_embed PROPERTIES EXPORT_NAME embed)
set_target_properties(webshell_png2rgba PROPERTIES EXPORT_NAME png2rgba)
add_library(webshell::webshell ALIAS webshell)
add_library(webshell::shell ALIAS webshell_process)

get_property(_webshell_third_party GLOBAL PROPERTY WEBSHELL_THIRD_PARTY_TARGETS)
install(TARGETS webshell_core
  EXPORT webshellTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT webshell
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS webshell webshell_process webshell_json_codec ${_webshell_backend_target} ${_webshell_third_party}
  EXPORT webshellTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT webshell)
install(TARGETS webshell_embed webshell_png2rgba
  EXPORT webshellTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/webshell COMPONENT webshell)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/webshell/include/webshell
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT webshell
  FILES_MATCHING PATTERN "*.hpp")
get_property(_webshell_archives GLOBAL PROPERTY WEBSHELL_THIRD_PARTY_ARCHIVES)
if(_webshell_archives)
  install(FILES ${_webshell_archives} DESTINATION ${CMAKE_INSTALL_LIBDIR}/webshell COMPONENT webshell)
endif()
install(EXPORT webshellTargets NAMESPACE webshell:: DESTINATION ${_webshell_cmake_dir} COMPONENT webshell)

# What the config file must find again before it reads the targets: the
# system's libraries that the archives name, by pkg-config module.
get_property(WEBSHELL_PKG_CONFIG_MODULES GLOBAL PROPERTY WEBSHELL_THIRD_PARTY_PKG_CONFIG)
if(WEBSHELL_BACKEND STREQUAL "gtk")
  list(APPEND WEBSHELL_PKG_CONFIG_MODULES "GTK3|gtk+-3.0" "WEBKIT|webkit2gtk-4.1")
  get_target_property(_webshell_gtk_links webshell_gtk INTERFACE_LINK_LIBRARIES)
  if(_webshell_gtk_links MATCHES "PkgConfig::X11")
    list(APPEND WEBSHELL_PKG_CONFIG_MODULES "X11|x11")
  endif()
endif()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/webshellConfig.cmake.in
  ${PROJECT_BINARY_DIR}/webshell-package/webshellConfig.cmake
  INSTALL_DESTINATION ${_webshell_cmake_dir})
# 0.x: a minor release may change the API.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/webshell-package/webshellConfigVersion.cmake
  VERSION ${WEBSHELL_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/webshell-package/webshellConfig.cmake
    ${PROJECT_BINARY_DIR}/webshell-package/webshellConfigVersion.cmake
  DESTINATION ${_webshell_cmake_dir} COMPONENT webshell)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/Embed.cmake RENAME webshellEmbed.cmake
  DESTINATION ${_webshell_cmake_dir} COMPONENT webshell)
