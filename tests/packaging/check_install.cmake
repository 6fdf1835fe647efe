# Installs the build into a scratch root (DESTDIR) and checks that every expected file is there.
#   cmake -D BUILD_DIR=<build> -D ROOT=<scratch> -D EXPECTED="<path>;..." -P check_install.cmake
file(REMOVE_RECURSE "${ROOT}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${ROOT} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(path IN LISTS EXPECTED)
  if(NOT EXISTS "${ROOT}${path}")
    message(FATAL_ERROR "not installed: ${path}\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE "${ROOT}")
message(STATUS "installed: ${EXPECTED}")
