# A Windows program's resources: its version information (what Explorer's Details tab shows),
# its icon, and its manifest (runs with the user's rights, per-monitor DPI awareness, UTF-8 as
# the ANSI code page, long paths, Windows 10 and 11).
#   tallyport_windows_resources(TARGET "File description")

# Windows versions have four parts, written with commas in the version block.
set(TALLYPORT_FOUR_PART_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
string(REPLACE "." "," TALLYPORT_VERSION_COMMAS "${TALLYPORT_FOUR_PART_VERSION}")

# The installer's part: the same names, the mark it looks for, and the maker's addresses (the
# web site is the folder of the published version file).
string(REGEX REPLACE "/[^/]*$" "" TALLYPORT_WEB_SITE "${TALLYPORT_UPDATE_CHECK_URL}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/installer-settings.nsh.in
               ${CMAKE_BINARY_DIR}/installer-settings.nsh @ONLY)

function(tallyport_windows_resources target description)
  set(TALLYPORT_FILE_NAME "${target}.exe")
  set(TALLYPORT_FILE_DESCRIPTION "${description}")
  set(TALLYPORT_ICON "${CMAKE_SOURCE_DIR}/resources/tallyport.ico")
  set(TALLYPORT_MANIFEST "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${TALLYPORT_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${TALLYPORT_ICON} ${TALLYPORT_MANIFEST})
endfunction()

# The manifest alone, for the test programs: they run as the shipped programs do (UTF-8 as the
# ANSI code page above all), so that the tests see what the programs see.
function(tallyport_windows_manifest target)
  set(TALLYPORT_FILE_DESCRIPTION "${target}")
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.manifest.in ${manifest} @ONLY)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}-manifest.rc")
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${manifest})
endfunction()
