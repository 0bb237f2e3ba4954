# Installing and packaging ferroglen-os: the Linux install layout (binary,
# desktop entry, hicolor icons, AppStream metainfo), the .deb built by CPack,
# and the macOS bundle description, which only an Apple build uses.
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

# --- The .deb --------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferroglen-os)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${FERROGLEN_PRODUCT_NAME}")
set(CPACK_PACKAGE_CONTACT "Ferroglen OS developers <developers@ferroglen.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${FERROGLEN_PRODUCT_NAME}: ${FERROGLEN_SUMMARY}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ferroglen;/")
set(CPACK_STRIP_FILES ON)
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
    "libgtk-3-0, libwebkit2gtk-4.1-0, libjavascriptcoregtk-4.1-0, libglib2.0-0, libsoup-3.0-0, libpcre2-8-0, libstdc++6")
endif()
include(CPack)

# --- macOS bundle ----------------------------------------------------------
# Info.plist.in is filled from these target properties (and the deployment
# target and architecture cache variables) when CMake writes the bundle.
set(FERROGLEN_BUNDLE_PROPERTIES
  MACOSX_BUNDLE_EXECUTABLE_NAME ${FERROGLEN_EXECUTABLE}
  MACOSX_BUNDLE_BUNDLE_NAME ${FERROGLEN_PRODUCT_NAME}
  MACOSX_BUNDLE_GUI_IDENTIFIER ${FERROGLEN_BUNDLE_ID}
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  MACOSX_BUNDLE_ICON_FILE icon.icns)
set(FERROGLEN_INFO_PLIST_TEMPLATE ${ferroglen_packaging}/Info.plist.in)

if(APPLE)
  set_target_properties(ferroglen-os PROPERTIES
    MACOSX_BUNDLE ON
    MACOSX_BUNDLE_INFO_PLIST ${FERROGLEN_INFO_PLIST_TEMPLATE}
    ${FERROGLEN_BUNDLE_PROPERTIES})
  target_sources(ferroglen-os PRIVATE ${ferroglen_icons}/icon.icns)
  set_source_files_properties(${ferroglen_icons}/icon.icns TARGET_DIRECTORY ferroglen-os
    PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  install(TARGETS ferroglen-os BUNDLE DESTINATION . COMPONENT ferroglen)
endif()

# The same template rendered here with the same values, so that a test on any
# platform checks what an Apple build would write.
block()
  set(props ${FERROGLEN_BUNDLE_PROPERTIES})
  while(props)
    list(POP_FRONT props key value)
    set(${key} "${value}")
  endwhile()
  configure_file(${FERROGLEN_INFO_PLIST_TEMPLATE} ${FERROGLEN_PACKAGING_OUT}/Info.plist)
endblock()
set(FERROGLEN_INFO_PLIST ${FERROGLEN_PACKAGING_OUT}/Info.plist)
