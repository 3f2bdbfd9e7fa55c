# The package a Windows user unpacks and runs: one folder with murvela.exe and
# everything it loads (the Qt DLLs and plugins, PortAudio, the recognizer and
# the mingw runtime) and assets/icon.svg, zipped. No model: the user unpacks
# one into "model" beside the executable.
set(MURVELA_PACKAGE_NAME "murvela-${PROJECT_VERSION}-win64")
set(MURVELA_PACKAGE_DIR "${CMAKE_BINARY_DIR}/${MURVELA_PACKAGE_NAME}")
set(MURVELA_PACKAGE_ZIP "${CMAKE_BINARY_DIR}/${MURVELA_PACKAGE_NAME}.zip")

find_file(PORTAUDIO_DLL libportaudio.dll PATH_SUFFIXES bin lib REQUIRED)

# Each entry: FILE|FOLDER in the package.
set(package_files
  "$<TARGET_FILE:murvela>|."
  "$<TARGET_FILE:Qt6::Core>|."
  "$<TARGET_FILE:Qt6::Gui>|."
  "$<TARGET_FILE:Qt6::Widgets>|."
  "$<TARGET_FILE:Qt6::Svg>|."
  "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>|platforms"
  "$<TARGET_FILE:Qt6::QWindowsVistaStylePlugin>|styles"
  "$<TARGET_FILE:Qt6::QSvgIconPlugin>|iconengines"
  "$<TARGET_FILE:Qt6::QSvgPlugin>|imageformats"
  "${PORTAUDIO_DLL}|."
  "${CMAKE_SOURCE_DIR}/assets/icon.svg|assets")
foreach(f IN LISTS VOSK_RUNTIME_FILES)
  list(APPEND package_files "${f}|.")
endforeach()

add_custom_command(
  OUTPUT "${MURVELA_PACKAGE_ZIP}"
  COMMAND ${CMAKE_COMMAND} "-DFILES=${package_files}" "-DDIR=${MURVELA_PACKAGE_DIR}"
          "-DZIP=${MURVELA_PACKAGE_ZIP}" "-DSTRIP=${CMAKE_STRIP}"
          -P "${CMAKE_SOURCE_DIR}/cmake/make_windows_package.cmake"
  DEPENDS murvela vosk_runtime "${CMAKE_SOURCE_DIR}/cmake/make_windows_package.cmake"
          "${CMAKE_SOURCE_DIR}/assets/icon.svg"
  COMMENT "Packaging ${MURVELA_PACKAGE_NAME}.zip"
  VERBATIM)
add_custom_target(windows_package ALL DEPENDS "${MURVELA_PACKAGE_ZIP}")
