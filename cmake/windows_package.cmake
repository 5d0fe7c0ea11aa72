# The Windows zip. A player unpacks it straight into the savegame folder, so everything sits at
# its top level under names that no game file has, and nothing of the Linux layout comes along.
set(QLM_ZIP_LICENSES quellmoor-licenses)
install(TARGETS quellmoor quellmoor_console RUNTIME DESTINATION . COMPONENT player)
# The player's text, as Notepad shows it: Windows line endings.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/quellmoor-README.txt.in
  ${PROJECT_BINARY_DIR}/quellmoor-README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/quellmoor-README.txt DESTINATION . COMPONENT player)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${QLM_ZIP_LICENSES}
  RENAME quellmoor-GPL-3.0-or-later.txt COMPONENT player)

# Qt is linked in statically: its licence, the texts of its bundled parts, and where its source is.
set(qlm_qt_licenses ${QLM_QT_WINDOWS_PREFIX}/licenses)
file(STRINGS ${QLM_QT_WINDOWS_PREFIX}/build-stats.txt QLM_QT_SOURCE LIMIT_COUNT 1)
string(REGEX REPLACE "^qt ([^ ]+) .*" "\\1" QLM_QT_SOURCE "${QLM_QT_SOURCE}")
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/Qt-NOTICE.txt.in
  ${PROJECT_BINARY_DIR}/Qt-NOTICE.txt @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/Qt-NOTICE.txt DESTINATION ${QLM_ZIP_LICENSES}
  COMPONENT player)
foreach(text LGPL-3.0-only GPL-3.0-only GPL-2.0-only)
  install(FILES ${qlm_qt_licenses}/${text}.txt DESTINATION ${QLM_ZIP_LICENSES}
    RENAME Qt-${text}.txt COMPONENT player)
endforeach()
install(FILES ${qlm_qt_licenses}/copyright DESTINATION ${QLM_ZIP_LICENSES}
  RENAME Qt-copyright.txt COMPONENT player)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
