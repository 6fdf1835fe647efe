# Install step of the udev rule (packaging/CMakeLists.txt sets VX_UDEV_RULE and VX_UDEV_RULES_DIR).
# udev reads rules only from the system's folders, which only root may write: an install that
# cannot write the folder (as into a user prefix) leaves the rule out and says how to put it in
# place, instead of stopping after the program with an error.
set(rules_dir "$ENV{DESTDIR}${VX_UDEV_RULES_DIR}")
set(existing "${rules_dir}")
while(NOT IS_DIRECTORY "${existing}" AND NOT existing STREQUAL "")
  get_filename_component(existing "${existing}" DIRECTORY)
endwhile()
execute_process(COMMAND test -w "${existing}" RESULT_VARIABLE not_writable)
if(not_writable)
  get_filename_component(rule_name "${VX_UDEV_RULE}" NAME)
  message(NOTICE "udev rule not installed: this user cannot write ${rules_dir}. Without the rule a chip is "
                 "listed but cannot be opened. As root, install it and reload the rules, then unplug "
                 "and replug the chip:\n"
                 "  sudo install -m 644 ${VX_UDEV_RULE} ${VX_UDEV_RULES_DIR}/\n"
                 "  sudo udevadm control --reload-rules\n"
                 "(remove it with: sudo rm ${VX_UDEV_RULES_DIR}/${rule_name})")
  return()
endif()
file(INSTALL DESTINATION "${VX_UDEV_RULES_DIR}" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ FILES "${VX_UDEV_RULE}")
