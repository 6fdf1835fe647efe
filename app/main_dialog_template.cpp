/*
 * Describes the main dialog as data: an array of control rows in tab order, and one DialogTemplate
 * holding the caption, the 639 by 345 dialog-unit size, the window styles, the 8-point font and
 * those rows. Each row's group-box column repeats the caption of a GroupBox row, and its
 * coordinates fall inside that box: Vendor ID at (20, 23) lies within Device Descriptor's frame, x
 * 14 to 228 and y 7 to 56. Row order is tab order, and WS_GROUP spans follow it, so moving a row
 * changes both keyboard navigation and which radio buttons exclude each other.
 */
#include "app/main_dialog_template.h"

#include <array>

#include "app/resource.h"

namespace {

using vxui::ControlKind;
using vxui::DialogControl;

// Base of every style below, so each control is created visible; the two check boxes that
// OnInitDialog hides are hidden after creation, not here.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// WS_GROUP here is also what closes the previous group: the Bus-powered and Self-powered radios
// carry no WS_GROUP of their own, so their group begins at the Channel Config label before them
// and ends at the Notification Message label, with no other radio in between.
constexpr DWORD kText = kChild | SS_LEFT | WS_GROUP;  // every static text starts a group
// No WS_GROUP and no WS_TABSTOP: a group box only draws a captioned frame, takes no focus and does
// not split radio groups.
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;
// ES_AUTOHSCROLL lets text run past the visible width, as a string longer than the 126-unit
// Description box can show; the Max Power row adds ES_NUMBER so that only digits can be typed
// there.
constexpr DWORD kEdit = kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// Log pane: multi-line with a vertical scroll bar, so the banner and the help lines can be
// scrolled back.
constexpr DWORD kPane = kChild | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP;
// For a drop-down list the row's height of 30 units is the size of the opened list, not of the
// closed box. There is no CBS_SORT, so entries keep the order in which they are added, and
// FillList's index picks the intended string.
constexpr DWORD kList = kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// BS_AUTOCHECKBOX flips the check state itself on a click, so the BN_CLICKED handlers see the new
// state.
constexpr DWORD kCheck = kChild | BS_AUTOCHECKBOX | WS_TABSTOP;
// BS_AUTORADIOBUTTON checks the clicked button and clears the other automatic radios in the same
// WS_GROUP span.
constexpr DWORD kRadio = kChild | BS_AUTORADIOBUTTON;
// The underrun pair gets a tab stop, and its first row adds WS_GROUP, so the pair forms a group of
// its own that runs from that row to the end of the array.
constexpr DWORD kTabRadio = kRadio | WS_TABSTOP;
// Plain push button without BS_DEFPUSHBUTTON, so none of the five buttons is marked as the default
// in the template.
constexpr DWORD kButton = kChild | BS_PUSHBUTTON | WS_TABSTOP;

// In tab order. Columns: kind, id, text, group box, x, y, width, height (dialog units), styles.
// clang-format off
constexpr std::array<DialogControl, 63> kControls = {{
    /*  1 */ {ControlKind::StaticText, IDC_STATIC, u"FIFO Clock", u"Data Transfer", 252, 22, 43, 8, kText},
    /*  2 */ {ControlKind::StaticText, IDC_STATIC, u"FIFO Mode", u"Data Transfer", 251, 41, 43, 8, kText},
    /*  3 */ {ControlKind::CheckBox, IDC_NOTIFY_CH1, u"CH1", u"Optional Feature Support", 251, 296, 26, 10, kCheck},
    /*  4 */ {ControlKind::CheckBox, IDC_BATTERY_CHARGING, u" Battery Charging Enabled", u"Optional Feature Support", 250, 104, 105, 10, kCheck},
    /*  5 */ {ControlKind::CheckBox, IDC_REMOTE_WAKEUP, u"Remote wakeup", u"Configuration Descriptor", 19, 164, 68, 10, kCheck},
    /*  6 */ {ControlKind::GroupBox, IDC_STATIC, u"Configuration Descriptor", nullptr, 14, 135, 214, 66, kGroupBox},
    /*  7 */ {ControlKind::StaticText, IDC_STATIC, u"Max Power (mA)", u"Configuration Descriptor", 20, 180, 56, 8, kText},
    /*  8 */ {ControlKind::RichEdit, IDC_MAX_POWER, nullptr, u"Configuration Descriptor", 77, 177, 26, 14, kEdit | ES_NUMBER},
    /*  9 */ {ControlKind::StaticText, IDC_STATIC, u"Vendor ID", u"Device Descriptor", 20, 23, 42, 8, kText},
    /* 10 */ {ControlKind::StaticText, IDC_STATIC, u"Product ID", u"Device Descriptor", 20, 41, 43, 8, kText},
    /* 11 */ {ControlKind::RichEdit, IDC_VENDOR_ID, nullptr, u"Device Descriptor", 84, 19, 31, 14, kEdit},
    /* 12 */ {ControlKind::RichEdit, IDC_PRODUCT_ID, nullptr, u"Device Descriptor", 84, 38, 31, 14, kEdit},
    /* 13 */ {ControlKind::StaticText, IDC_STATIC, u"Manufacturer", u"String Descriptor", 20, 78, 62, 8, kText},
    /* 14 */ {ControlKind::StaticText, IDC_STATIC, u"Description", u"String Descriptor", 20, 96, 62, 8, kText},
    /* 15 */ {ControlKind::StaticText, IDC_STATIC, u"Serial Number", u"String Descriptor", 20, 114, 62, 8, kText},
    /* 16 */ {ControlKind::RichEdit, IDC_MANUFACTURER, nullptr, u"String Descriptor", 66, 74, 126, 14, kEdit},
    /* 17 */ {ControlKind::RichEdit, IDC_DESCRIPTION, nullptr, u"String Descriptor", 66, 92, 126, 14, kEdit},
    /* 18 */ {ControlKind::RichEdit, IDC_SERIAL_NUMBER, nullptr, u"String Descriptor", 66, 111, 81, 14, kEdit},
    /* 19 */ {ControlKind::PushButton, IDC_WRITE_CONFIGURATION, u"Write Configuration", nullptr, 482, 311, 67, 14, kButton},
    /* 20 */ {ControlKind::GroupBox, IDC_STATIC, u"Device Descriptor", nullptr, 14, 7, 214, 49, kGroupBox},
    /* 21 */ {ControlKind::GroupBox, IDC_STATIC, u"String Descriptor", nullptr, 14, 63, 214, 67, kGroupBox},
    /* 22 */ {ControlKind::GroupBox, IDC_STATIC, u"Data Transfer", nullptr, 241, 6, 155, 73, kGroupBox},
    /* 23 */ {ControlKind::RichEdit, IDC_LOG_PANE, nullptr, nullptr, 412, 10, 204, 294, kPane},
    /* 24 */ {ControlKind::StaticText, IDC_STATIC, u"DCP", u"Optional Feature Support", 261, 120, 14, 8, kText},
    /* 25 */ {ControlKind::StaticText, IDC_STATIC, u"CDP", u"Optional Feature Support", 261, 138, 14, 8, kText},
    /* 26 */ {ControlKind::StaticText, IDC_STATIC, u"SDP", u"Optional Feature Support", 261, 156, 14, 8, kText},
    /* 27 */ {ControlKind::StaticText, IDC_STATIC, u"Default", u"Optional Feature Support", 258, 174, 24, 8, kText},
    /* 28 */ {ControlKind::PushButton, IDC_READ_CONFIGURATION, u"Read Configuration", nullptr, 551, 311, 67, 14, kButton},
    /* 29 */ {ControlKind::StaticText, IDC_STATIC, u"Channel Config", u"Data Transfer", 250, 59, 49, 8, kText},
    /* 30 */ {ControlKind::RadioButton, IDC_BUS_POWERED, u"Bus-powered", u"Configuration Descriptor", 20, 148, 59, 10, kRadio},
    /* 31 */ {ControlKind::RadioButton, IDC_SELF_POWERED, u"Self-powered", u"Configuration Descriptor", 128, 148, 59, 10, kRadio},
    /* 32 */ {ControlKind::GroupBox, IDC_STATIC, u"Optional Feature Support", nullptr, 240, 90, 155, 235, kGroupBox},
    /* 33 */ {ControlKind::PushButton, IDC_HELP_BUTTON, u"Help", nullptr, 14, 327, 28, 14, kButton},
    /* 34 */ {ControlKind::PushButton, IDC_ERASE_CONFIGURATION, u"Erase Configuration", nullptr, 411, 311, 69, 14, kButton},
    /* 35 */ {ControlKind::CheckBox, IDC_IGNORE_SESSION_UNDERRUN, u" Ignore Session Underrun", u"Optional Feature Support", 250, 196, 98, 10, kCheck},
    /* 36 */ {ControlKind::StaticText, IDC_STATIC, u"Notification Message Enabled", u"Optional Feature Support", 251, 281, 124, 8, kText},
    /* 37 */ {ControlKind::CheckBox, IDC_NOTIFY_CH2, u"CH2", u"Optional Feature Support", 281, 296, 26, 10, kCheck},
    /* 38 */ {ControlKind::CheckBox, IDC_NOTIFY_CH3, u"CH3", u"Optional Feature Support", 311, 296, 26, 10, kCheck},
    /* 39 */ {ControlKind::CheckBox, IDC_NOTIFY_CH4, u"CH4", u"Optional Feature Support", 341, 296, 26, 10, kCheck},
    /* 40 */ {ControlKind::PushButton, IDC_RANDOMIZE, u"Randomize", u"String Descriptor", 149, 110, 41, 14, kButton},
    /* 41 */ {ControlKind::StaticText, IDC_LABEL_FIFO_DATA_DRIVE, u"FIFO Data", u"Pin Drive Strength Control", 30, 234, 40, 8, kText},
    /* 42 */ {ControlKind::StaticText, IDC_LABEL_GPIO0_DRIVE, u"GPIO0", u"Pin Drive Strength Control", 138, 233, 21, 8, kText},
    /* 43 */ {ControlKind::StaticText, IDC_LABEL_GPIO1_DRIVE, u"GPIO1", u"Pin Drive Strength Control", 138, 258, 21, 8, kText},
    /* 44 */ {ControlKind::StaticText, IDC_LABEL_FIFO_CLOCK_DRIVE, u"FIFO Clock", u"Pin Drive Strength Control", 29, 260, 35, 8, kText},
    /* 45 */ {ControlKind::GroupBox, IDC_STATIC, u"Pin Drive Strength Control", nullptr, 14, 208, 214, 74, kGroupBox},
    /* 46 */ {ControlKind::DropDownList, IDC_FIFO_CLOCK, nullptr, u"Data Transfer", 307, 17, 54, 30, kList},
    /* 47 */ {ControlKind::DropDownList, IDC_FIFO_MODE, nullptr, u"Data Transfer", 307, 36, 54, 30, kList},
    /* 48 */ {ControlKind::DropDownList, IDC_CHANNEL_CONFIG, nullptr, u"Data Transfer", 307, 55, 54, 30, kList},
    /* 49 */ {ControlKind::DropDownList, IDC_FIFO_DATA_DRIVE, nullptr, u"Pin Drive Strength Control", 71, 232, 48, 30, kList},
    /* 50 */ {ControlKind::DropDownList, IDC_FIFO_CLOCK_DRIVE, nullptr, u"Pin Drive Strength Control", 71, 257, 48, 30, kList},
    /* 51 */ {ControlKind::DropDownList, IDC_GPIO0_DRIVE, nullptr, u"Pin Drive Strength Control", 165, 232, 48, 30, kList},
    /* 52 */ {ControlKind::DropDownList, IDC_GPIO1_DRIVE, nullptr, u"Pin Drive Strength Control", 165, 257, 48, 30, kList},
    /* 53 */ {ControlKind::DropDownList, IDC_BC_DCP, nullptr, u"Optional Feature Support", 287, 120, 99, 30, kList},
    /* 54 */ {ControlKind::DropDownList, IDC_BC_CDP, nullptr, u"Optional Feature Support", 287, 138, 99, 30, kList},
    /* 55 */ {ControlKind::DropDownList, IDC_BC_SDP, nullptr, u"Optional Feature Support", 287, 156, 99, 30, kList},
    /* 56 */ {ControlKind::DropDownList, IDC_BC_DEFAULT, nullptr, u"Optional Feature Support", 287, 174, 99, 30, kList},
    /* 57 */ {ControlKind::CheckBox, IDC_KEEP_FIFO_CLOCK_ON, u" Keep FIFO Clock On in Suspend", u"Optional Feature Support", 250, 243, 119, 10, kCheck},
    /* 58 */ {ControlKind::CheckBox, IDC_DISABLE_CHIP_POWERDOWN, u" Disable Chip Powerdown", u"Optional Feature Support", 250, 259, 96, 10, kCheck},
    /* 59 */ {ControlKind::GroupBox, IDC_STATIC, u"Interrupt Latency", nullptr, 14, 288, 213, 36, kGroupBox},
    /* 60 */ {ControlKind::RichEdit, IDC_BINTERVAL, nullptr, u"Interrupt Latency", 77, 301, 26, 14, kEdit},
    /* 61 */ {ControlKind::StaticText, IDC_STATIC, u"bInterval", u"Interrupt Latency", 38, 303, 30, 8, kText},
    /* 62 */ {ControlKind::RadioButton, IDC_UNDERRUN_MAXPACKET, u"On Multiple of MaxPacketSize bytes", u"Optional Feature Support", 262, 210, 129, 10, kTabRadio | WS_GROUP},
    /* 63 */ {ControlKind::RadioButton, IDC_UNDERRUN_BUSWIDTH, u"On Multiple of FIFO bus-width bytes", u"Optional Feature Support", 262, 225, 131, 10, kTabRadio},
}};
// clang-format on

constexpr vxui::DialogTemplate kMainDialog = {
    u"Vexor Chip Configuration Programmer",
    0, 0, 639, 345,
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS |
        DS_3DLOOK,
    WS_EX_APPWINDOW,
    u"MS Shell Dlg",
    8,
    kControls,
};

}  // namespace

// Returns a reference to a constexpr object with static storage duration, so the reference stays
// valid for the whole run.
const vxui::DialogTemplate& MainDialogTemplate() { return kMainDialog; }
