# The Windows zip. A player unpacks it straight into the savegame folder, so everything sits at
# its top level under names that no game file has, and nothing of the Linux layout comes along.
set(QLM_ZIP_LICENSES quellmoor-licenses)
install(TARGETS quellmoor quellmoor_console RUNTIME DESTINATION . COMPONENT player)
# Every text with Windows line endings, as the readme: Notepad before Windows 10 1809 shows a
# text with Unix line endings as one block.
function(qlm_zip_text source name)
  configure_file(${source} ${PROJECT_BINARY_DIR}/zip-texts/${name} COPYONLY)
  file(READ ${PROJECT_BINARY_DIR}/zip-texts/${name} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/zip-texts/crlf/${name} "${text}")
  install(FILES ${PROJECT_BINARY_DIR}/zip-texts/crlf/${name} DESTINATION ${QLM_ZIP_LICENSES}
    COMPONENT player)
endfunction()
qlm_zip_text(${PROJECT_SOURCE_DIR}/LICENSE quellmoor-GPL-3.0-or-later.txt)

# Qt is linked in statically: its licence, the texts of its bundled parts, and where its source is.
set(qlm_qt_licenses ${QLM_QT_WINDOWS_PREFIX}/licenses)
file(STRINGS ${QLM_QT_WINDOWS_PREFIX}/build-stats.txt QLM_QT_SOURCE LIMIT_COUNT 1)
string(REGEX REPLACE "^qt ([^ ]+) .*" "\\1" QLM_QT_SOURCE "${QLM_QT_SOURCE}")
# The Debian source package's file names: the version without its epoch, the upstream part
# without the Debian revision.
string(REGEX REPLACE "^[0-9]+:" "" QLM_QT_SOURCE_FILES_VERSION "${QLM_QT_SOURCE}")
string(REGEX REPLACE "-[^-]*$" "" QLM_QT_UPSTREAM "${QLM_QT_SOURCE_FILES_VERSION}")
set(QLM_SOURCE_ARCHIVE ${PROJECT_NAME}-${PROJECT_VERSION}-source.tar.gz)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/Qt-NOTICE.txt.in
  ${PROJECT_BINARY_DIR}/Qt-NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/Qt-NOTICE.txt DESTINATION ${QLM_ZIP_LICENSES}
  COMPONENT player)
foreach(text LGPL-3.0-only GPL-3.0-only GPL-2.0-only)
  qlm_zip_text(${qlm_qt_licenses}/${text}.txt Qt-${text}.txt)
endforeach()
qlm_zip_text(${qlm_qt_licenses}/copyright Qt-copyright.txt)

# The player's text, as Notepad shows it: Windows line endings. It names the source files
# published with the release.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/quellmoor-README.txt.in
  ${PROJECT_BINARY_DIR}/quellmoor-README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/quellmoor-README.txt DESTINATION . COMPONENT player)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
