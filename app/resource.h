// Numbers of the programmer's resources and of the main dialog's controls.
#pragma once

inline constexpr int IDS_ABOUTBOX = 101;  // the label of an About command; nothing loads it
// Key under which RegisterProgramResources registers the main dialog's template.
inline constexpr int IDD_MAIN_DIALOG = 102;
// Key under which the icon images drawn by ProgramIconImages are registered.
inline constexpr int IDI_MAIN_ICON = 128;

// Control numbers run from 1004 to 1066 with gaps: 1016 to 1020, 1034 to 1037, 1043 to 1044, 1048,
// 1052 to 1060 and 1063 are unused here. Each number must stay distinct from every other control
// number in the main dialog.
inline constexpr int IDC_NOTIFY_CH1 = 1004;
inline constexpr int IDC_BATTERY_CHARGING = 1005;
inline constexpr int IDC_IGNORE_SESSION_UNDERRUN = 1006;
inline constexpr int IDC_NOTIFY_CH2 = 1007;
inline constexpr int IDC_REMOTE_WAKEUP = 1008;
inline constexpr int IDC_BC_DCP = 1009;
inline constexpr int IDC_BC_CDP = 1010;
inline constexpr int IDC_BC_SDP = 1011;
inline constexpr int IDC_MAX_POWER = 1012;
inline constexpr int IDC_BC_DEFAULT = 1013;
inline constexpr int IDC_VENDOR_ID = 1014;
inline constexpr int IDC_PRODUCT_ID = 1015;
inline constexpr int IDC_MANUFACTURER = 1021;
inline constexpr int IDC_DESCRIPTION = 1022;
inline constexpr int IDC_SERIAL_NUMBER = 1023;
inline constexpr int IDC_WRITE_CONFIGURATION = 1024;
inline constexpr int IDC_LOG_PANE = 1025;
inline constexpr int IDC_READ_CONFIGURATION = 1026;
inline constexpr int IDC_NOTIFY_CH3 = 1027;
inline constexpr int IDC_BUS_POWERED = 1028;
inline constexpr int IDC_SELF_POWERED = 1029;
inline constexpr int IDC_HELP_BUTTON = 1030;
inline constexpr int IDC_ERASE_CONFIGURATION = 1031;
inline constexpr int IDC_NOTIFY_CH4 = 1032;
inline constexpr int IDC_RANDOMIZE = 1033;
// The IDC_LABEL_ numbers are interleaved with the drive numbers rather than grouped, so a new
// number cannot assume free slots next to either group.
inline constexpr int IDC_LABEL_GPIO0_DRIVE = 1038;
inline constexpr int IDC_LABEL_FIFO_DATA_DRIVE = 1039;
inline constexpr int IDC_LABEL_GPIO1_DRIVE = 1040;
inline constexpr int IDC_GPIO0_DRIVE = 1041;
inline constexpr int IDC_GPIO1_DRIVE = 1042;
inline constexpr int IDC_FIFO_DATA_DRIVE = 1045;
inline constexpr int IDC_FIFO_CLOCK_DRIVE = 1046;
inline constexpr int IDC_LABEL_FIFO_CLOCK_DRIVE = 1047;
inline constexpr int IDC_FIFO_CLOCK = 1049;
inline constexpr int IDC_FIFO_MODE = 1050;
inline constexpr int IDC_CHANNEL_CONFIG = 1051;
inline constexpr int IDC_KEEP_FIFO_CLOCK_ON = 1061;
inline constexpr int IDC_DISABLE_CHIP_POWERDOWN = 1062;
inline constexpr int IDC_BINTERVAL = 1064;
inline constexpr int IDC_UNDERRUN_MAXPACKET = 1065;
inline constexpr int IDC_UNDERRUN_BUSWIDTH = 1066;
