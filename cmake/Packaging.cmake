# Installing and packaging ferroglen-os: the Linux install layout (binary,
# desktop entry, hicolor icons, AppStream metainfo) and the .deb built by
# CPack; on a Mac the bundle "Ferroglen OS.app" and its disk image, whose
# description and layout are also rendered elsewhere for a test to check.
#
# Everything is installed in the component "ferroglen", and the package takes
# only that component, so install rules that other parts of the tree may add
# (libraries, test helpers) never end up in the .deb.

include(GNUInstallDirs)

set(FERROGLEN_PRODUCT_NAME "Ferroglen OS")
set(FERROGLEN_BUNDLE_ID "com.ferroglen.os")
set(FERROGLEN_EXECUTABLE "ferroglen-os")
set(FERROGLEN_SUMMARY "Desktop shell for the product's local services")
# The date of release 0.1.0; move it with the version.
set(FERROGLEN_RELEASE_DATE "2026-12-18")

set(ferroglen_packaging ${PROJECT_SOURCE_DIR}/app/packaging)
set(ferroglen_icons ${PROJECT_SOURCE_DIR}/app/icons)
set(FERROGLEN_PACKAGING_OUT ${PROJECT_BINARY_DIR}/packaging)

# --- Linux: desktop entry, metainfo, icons --------------------------------
set(FERROGLEN_DESKTOP_FILE ${FERROGLEN_PACKAGING_OUT}/${FERROGLEN_BUNDLE_ID}.desktop)
set(FERROGLEN_METAINFO_FILE ${FERROGLEN_PACKAGING_OUT}/${FERROGLEN_BUNDLE_ID}.metainfo.xml)
configure_file(${ferroglen_packaging}/${FERROGLEN_BUNDLE_ID}.desktop.in ${FERROGLEN_DESKTOP_FILE} @ONLY)
configure_file(${ferroglen_packaging}/${FERROGLEN_BUNDLE_ID}.metainfo.xml.in ${FERROGLEN_METAINFO_FILE} @ONLY)

if(NOT APPLE)
  install(TARGETS ferroglen-os RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ferroglen)
  install(FILES ${FERROGLEN_DESKTOP_FILE}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ferroglen)
  install(FILES ${FERROGLEN_METAINFO_FILE}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ferroglen)
  # hicolor wants one file per size, named after the desktop entry's Icon.
  foreach(pair "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
    list(GET pair 0 size)
    list(GET pair 1 source)
    install(FILES ${ferroglen_icons}/${source}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
      RENAME ${FERROGLEN_BUNDLE_ID}.png COMPONENT ferroglen)
  endforeach()
endif()

# --- The package: a .deb, or on a Mac a disk image with the bundle --------
set(CPACK_PACKAGE_NAME ferroglen-os)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${FERROGLEN_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "Ferroglen OS developers <developers@ferroglen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${FERROGLEN_PRODUCT_NAME}: ${FERROGLEN_SUMMARY}")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ferroglen;/")
if(APPLE)
  # The bundle at the top of the image, to be dragged into Applications,
  # signed by the install rules below. Not stripped: the Release build
  # carries no debug information.
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_PACKAGE_FILE_NAME "ferroglen-os-${PROJECT_VERSION}-macos-${CMAKE_OSX_ARCHITECTURES}")
  set(CPACK_DMG_VOLUME_NAME "${FERROGLEN_PRODUCT_NAME}")
  set(CPACK_DMG_FORMAT UDZO)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps derives the runtime dependencies (GTK, WebKitGTK and the
  # rest) with their minimum versions from the binary itself; the list below
  # only stands in where it is missing.
  find_program(FERROGLEN_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(FERROGLEN_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libgtk-3-0, libwebkit2gtk-4.1-0, libjavascriptcoregtk-4.1-0, libglib2.0-0, libsoup-3.0-0, libpcre2-8-0, libsimdjson14, libstdc++6")
  endif()
endif()
include(CPack)

# --- macOS bundle ----------------------------------------------------------
# "Ferroglen OS.app": CMake names a bundle and the executable inside it
# after the target's output name, and fills Info.plist.in from the target
# properties below (the executable's name it sets itself), the deployment
# target and the architecture. The icon set goes to Contents/Resources.
set(FERROGLEN_BUNDLE_NAME "${FERROGLEN_PRODUCT_NAME}")
set(FERROGLEN_BUNDLE_RESOURCES ${ferroglen_icons}/icon.icns)
set(FERROGLEN_BUNDLE_PROPERTIES
  MACOSX_BUNDLE_BUNDLE_NAME ${FERROGLEN_PRODUCT_NAME}
  MACOSX_BUNDLE_GUI_IDENTIFIER ${FERROGLEN_BUNDLE_ID}
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  MACOSX_BUNDLE_ICON_FILE icon.icns)
set(FERROGLEN_INFO_PLIST_TEMPLATE ${ferroglen_packaging}/Info.plist.in)

if(APPLE)
  set_target_properties(ferroglen-os PROPERTIES
    OUTPUT_NAME "${FERROGLEN_BUNDLE_NAME}"
    MACOSX_BUNDLE ON
    MACOSX_BUNDLE_INFO_PLIST ${FERROGLEN_INFO_PLIST_TEMPLATE}
    ${FERROGLEN_BUNDLE_PROPERTIES})
  target_sources(ferroglen-os PRIVATE ${FERROGLEN_BUNDLE_RESOURCES})
  set_source_files_properties(${FERROGLEN_BUNDLE_RESOURCES} TARGET_DIRECTORY ferroglen-os
    PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  # The linker signs only the executable, ad hoc: Info.plist is not bound
  # to it and the resources are not sealed. So the whole bundle is signed
  # ad hoc once it is assembled, and verified, whenever the executable, the
  # plist or a resource changes; and again where it is installed (cpack's
  # disk image too), since the install may rewrite the executable (its
  # install names), and Apple silicon refuses code whose signature no
  # longer matches.
  set(FERROGLEN_CODESIGN /usr/bin/codesign)
  set(bundle "$<TARGET_BUNDLE_DIR:ferroglen-os>")
  add_custom_command(OUTPUT ${FERROGLEN_PACKAGING_OUT}/bundle-signed.stamp
    COMMAND ${FERROGLEN_CODESIGN} --force --deep --sign - ${bundle}
    COMMAND ${FERROGLEN_CODESIGN} --verify --strict --deep ${bundle}
    COMMAND ${CMAKE_COMMAND} -E touch ${FERROGLEN_PACKAGING_OUT}/bundle-signed.stamp
    DEPENDS ferroglen-os ${FERROGLEN_INFO_PLIST_TEMPLATE} ${FERROGLEN_BUNDLE_RESOURCES}
    COMMENT "Signing ${FERROGLEN_BUNDLE_NAME}.app ad hoc"
    VERBATIM)
  add_custom_target(ferroglen_bundle_signature ALL DEPENDS ${FERROGLEN_PACKAGING_OUT}/bundle-signed.stamp)

  install(TARGETS ferroglen-os BUNDLE DESTINATION . COMPONENT ferroglen)
  install(CODE "
    set(bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${FERROGLEN_BUNDLE_NAME}.app\")
    execute_process(COMMAND ${FERROGLEN_CODESIGN} --force --deep --sign - \"\${bundle}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${FERROGLEN_CODESIGN} --verify --strict --deep \"\${bundle}\" COMMAND_ERROR_IS_FATAL ANY)
  " COMPONENT ferroglen)
endif()

# The same template rendered here with the same values, so that a test on any
# platform checks what an Apple build would write.
block()
  set(props ${FERROGLEN_BUNDLE_PROPERTIES})
  while(props)
    list(POP_FRONT props key value)
    set(${key} "${value}")
  endwhile()
  set(MACOSX_BUNDLE_EXECUTABLE_NAME "${FERROGLEN_BUNDLE_NAME}")
  configure_file(${FERROGLEN_INFO_PLIST_TEMPLATE} ${FERROGLEN_PACKAGING_OUT}/Info.plist)
endblock()
set(FERROGLEN_INFO_PLIST ${FERROGLEN_PACKAGING_OUT}/Info.plist)

# Elsewhere, the bundle's layout as CMake lays it out on a Mac, from the same
# names, with this platform's program standing in for the Mach-O one.
if(NOT APPLE)
  set(FERROGLEN_BUNDLE_LAYOUT "${FERROGLEN_PACKAGING_OUT}/bundle/${FERROGLEN_BUNDLE_NAME}.app")
  set(contents "${FERROGLEN_BUNDLE_LAYOUT}/Contents")
  set(resources)
  foreach(file ${FERROGLEN_BUNDLE_RESOURCES})
    get_filename_component(name ${file} NAME)
    list(APPEND resources COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} "${contents}/Resources/${name}")
  endforeach()
  add_custom_command(OUTPUT ${FERROGLEN_PACKAGING_OUT}/bundle.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${FERROGLEN_BUNDLE_LAYOUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${contents}/MacOS" "${contents}/Resources"
    COMMAND ${CMAKE_COMMAND} -E copy ${FERROGLEN_INFO_PLIST} "${contents}/Info.plist"
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:ferroglen-os> "${contents}/MacOS/${FERROGLEN_BUNDLE_NAME}"
    ${resources}
    COMMAND ${CMAKE_COMMAND} -E touch ${FERROGLEN_PACKAGING_OUT}/bundle.stamp
    DEPENDS ${FERROGLEN_INFO_PLIST} ${FERROGLEN_BUNDLE_RESOURCES} ferroglen-os
    COMMENT "Laying out the macOS bundle as CMake would"
    VERBATIM)
  add_custom_target(ferroglen_bundle_layout ALL DEPENDS ${FERROGLEN_PACKAGING_OUT}/bundle.stamp)
endif()
