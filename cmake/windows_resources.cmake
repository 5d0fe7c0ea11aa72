# Gives a Windows executable its icon, version information and application manifest, all from
# resources/windows and the one project version.
enable_language(RC)

# qlm_add_windows_resources(TARGET FILE_NAME DESCRIPTION): DESCRIPTION is what Explorer shows
# as the file's description, beside its icon; the console helper says that it is one, so that
# the two "quellmoor" entries Explorer shows with extensions hidden can be told apart.
function(qlm_add_windows_resources target file_name description)
  set(QLM_FILE_NAME ${file_name})
  set(QLM_FILE_DESCRIPTION ${description})
  set(QLM_WINDOWS_RESOURCES ${PROJECT_SOURCE_DIR}/resources/windows)
  set(QLM_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(QLM_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(QLM_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${QLM_WINDOWS_RESOURCES}/quellmoor.manifest ${QLM_MANIFEST} @ONLY)
  configure_file(${QLM_WINDOWS_RESOURCES}/quellmoor.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
    @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres does not see that the resource script pulls these files in.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
    ${QLM_WINDOWS_RESOURCES}/quellmoor.ico ${QLM_MANIFEST})
endfunction()
