# Installs the build twice and checks where every file goes:
#   - into a scratch root (DESTDIR) with the prefix /usr: every expected file is there, the udev
#     rule in VX_UDEV_RULES_DIR;
#   - as an ordinary user (nobody, when this runs as root) into a user prefix, stripped as the
#     README installs it: the program, its desktop entry and icons under the prefix, the rule left
#     out with the commands that install it, success all the same; then the README's uninstall
#     command removes every installed file.
# The build's install manifest is put back as it was.
#   cmake -D BUILD_DIR=<build> -D ROOT=<scratch> -D EXPECTED="<path>;..." -D USER_EXPECTED="<path>;..."
#         -D RULES_DIR=<folder> -P check_install.cmake

# The user of the user-prefix install: nobody, when this runs as root. Never one who could put the
# rule into this machine's own folder.
set(as_user "")
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  set(as_user setpriv --reuid=65534 --regid=65534 --clear-groups)
endif()
execute_process(COMMAND ${as_user} test -w "${RULES_DIR}" RESULT_VARIABLE rules_dir_closed)
if(rules_dir_closed EQUAL 0)
  message(FATAL_ERROR "the installing user can write ${RULES_DIR}: run this test as one who cannot")
endif()

set(manifest "${BUILD_DIR}/install_manifest.txt")
set(saved_manifest "${ROOT}.manifest")
file(REMOVE_RECURSE "${ROOT}" "${saved_manifest}")
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${saved_manifest}")
endif()
set(failures "")

# Runs the install command that follows `where`; `output` gets what it said. Its failure and every
# path of `expected` that is not then under `base` go to `failures`.
macro(install_and_check where base expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "${ARGN} failed:\n${output}\n")
  endif()
  foreach(path IN LISTS ${expected})
    if(NOT EXISTS "${base}${path}")
      string(APPEND failures "not installed ${where}: ${path}\n")
    endif()
  endforeach()
endmacro()

# The system install.
install_and_check("" "${ROOT}" EXPECTED
                  ${CMAKE_COMMAND} -E env DESTDIR=${ROOT} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr)
file(REMOVE_RECURSE "${ROOT}")

# The user-prefix install, by a user who cannot write the rules folder.
set(prefix "${ROOT}/home/.local")
file(MAKE_DIRECTORY "${prefix}")
if(as_user)
  file(CHMOD "${ROOT}" "${ROOT}/home" "${prefix}" DIRECTORY_PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_WRITE GROUP_EXECUTE
       WORLD_READ WORLD_WRITE WORLD_EXECUTE)
  file(WRITE "${manifest}" "")  # CMake writes it in the build folder, which that user cannot
  file(CHMOD "${manifest}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ GROUP_WRITE WORLD_READ WORLD_WRITE)
endif()
install_and_check("under the user prefix" "${prefix}" USER_EXPECTED
                  ${as_user} ${CMAKE_COMMAND} --install ${BUILD_DIR} --strip --prefix ${prefix})
foreach(told IN ITEMS "udev rule not installed" "sudo install -m 644 " "${RULES_DIR}/"
                      "sudo udevadm control --reload-rules")
  string(FIND "${output}" "${told}" at)
  if(at EQUAL -1)
    string(APPEND failures "the user-prefix install does not say \"${told}\":\n${output}\n")
  endif()
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false "${prefix}/*")
list(LENGTH installed count)
list(LENGTH USER_EXPECTED expected_count)
if(NOT count EQUAL expected_count)
  string(APPEND failures "installed under the user prefix: ${installed}\n")
endif()

# The README's uninstall command.
execute_process(COMMAND ${as_user} sh -c "xargs rm < '${manifest}'" RESULT_VARIABLE result ERROR_VARIABLE output)
file(GLOB_RECURSE left LIST_DIRECTORIES false "${prefix}/*")
if(NOT result EQUAL 0 OR left)
  string(APPEND failures "uninstalling from the manifest left ${left}: ${output}\n")
endif()

file(REMOVE_RECURSE "${ROOT}")
file(REMOVE "${manifest}")
if(EXISTS "${saved_manifest}")
  file(RENAME "${saved_manifest}" "${manifest}")
endif()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "installed: ${EXPECTED}; under a user prefix: ${USER_EXPECTED}")
