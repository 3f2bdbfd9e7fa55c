# The recognizer library comes from the npm package "vosk", checked against its
# pinned checksum before it is unpacked (scripts/fetch_vosk.sh).
set(VOSK_DEPS_DIR "${CMAKE_SOURCE_DIR}/.deps/vosk-0.3.39" CACHE PATH "Unpacked vosk binaries")
if(NOT EXISTS "${VOSK_DEPS_DIR}/.ok")
  execute_process(COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/fetch_vosk.sh" "${VOSK_DEPS_DIR}"
                  RESULT_VARIABLE vosk_fetch_result)
  if(NOT vosk_fetch_result EQUAL 0)
    message(FATAL_ERROR "Fetching the vosk library failed")
  endif()
endif()

if(MURVELA_WINDOWS_PROGRAM)
  # The package's own mingw runtime DLLs are older than our compiler's, and a
  # folder holds one DLL of a name: libvosk.dll runs with the runtime that
  # murvela.exe and Qt were built with.
  set(VOSK_RUNTIME_FILES "${VOSK_DEPS_DIR}/win/libvosk.dll")
  foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
      message(FATAL_ERROR "The compiler's ${dll} was not found")
    endif()
    file(REAL_PATH "${dll_path}" dll_path)
    list(APPEND VOSK_RUNTIME_FILES "${dll_path}")
  endforeach()
elseif(WIN32)
  file(GLOB VOSK_RUNTIME_FILES "${VOSK_DEPS_DIR}/win/*.dll")
else()
  set(VOSK_RUNTIME_FILES "${VOSK_DEPS_DIR}/linux/libvosk.so")
endif()

# Copies the recognizer library (and its DLLs) beside the executables.
add_custom_target(vosk_runtime ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/bin"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VOSK_RUNTIME_FILES} "${CMAKE_BINARY_DIR}/bin/"
  COMMENT "Placing the recognizer library beside the executables")

# The tiny test model, generated from scratch.
set(TINY_MODEL_DIR "${CMAKE_BINARY_DIR}/tiny-model")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT "${TINY_MODEL_DIR}/conf/model.conf"
  COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/fixtures/make_tiny_model.py" "${TINY_MODEL_DIR}"
  DEPENDS "${CMAKE_SOURCE_DIR}/tests/fixtures/make_tiny_model.py"
  COMMENT "Writing the tiny test model")
add_custom_target(tiny_model ALL DEPENDS "${TINY_MODEL_DIR}/conf/model.conf")
