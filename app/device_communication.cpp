/*
 * Wraps the library handle for one chip. Open acquires it, and GetFirmwareVersion, Read and Write
 * each check that it is held before calling the library. Close or the destructor gives it back,
 * and every failure writes a trace line and returns a code.
 */
#include "app/device_communication.h"

#include "app/log_lines.h"
#include "platform/usb/vexor_ids.h"

CDeviceCommunication::CDeviceCommunication() : m_handle(nullptr) {}

CDeviceCommunication::~CDeviceCommunication() { Close(); }

LONG CDeviceCommunication::Open() {
  if (VX_Open(&m_handle) != VX_OK) {
    m_handle = nullptr;  // the library leaves it null; kept so whatever it does
    TraceLine(u"\t%s FAILED! VX_Open", u"CDeviceCommunication::Open");
    return kNotOpened;
  }
  USHORT vid = 0;
  USHORT pid = 0;
  VX_GetVIDPID(m_handle, &vid, &pid);
  // An unexpected vendor or product ID only adds a warning line; the handle is kept and Open still
  // returns kOk.
  if (vid != vxusb::kMakerVendorId || (pid != vxusb::kVexor16ProductId && pid != vxusb::kVexor32ProductId)) {
    TraceLine(u"\t%s WARNING! VX_GetVIDPID VID=0x%04x PID=0x%04x", u"CDeviceCommunication::Open", unsigned{vid},
              unsigned{pid});
  }
  return kOk;
}

ULONG CDeviceCommunication::GetFirmwareVersion() {
  if (!m_handle) {
    TraceLine(u"\t%s FAILED! Invalid handle", u"CDeviceCommunication::GetFirmwareVersion");
    // Zero stands both for no device and for a failed request, so callers cannot tell the two
    // apart from the value.
    return 0;
  }
  ULONG version = 0;
  const VX_STATUS status = VX_GetFirmwareVersion(m_handle, &version);
  if (status != VX_OK) {
    TraceLine(u"\t%s FAILED! VX_GetFirmwareVersion [0x%x]", u"CDeviceCommunication::GetFirmwareVersion", status);
    return 0;
  }
  return version;
}

LONG CDeviceCommunication::Read(VX_CHIP_CONFIGURATION* pConfig) {
  if (!m_handle) {
    TraceLine(u"\t%s FAILED! Invalid handle", u"CDeviceCommunication::Read");
    return kNoDevice;
  }
  const VX_STATUS status = VX_GetChipConfiguration(m_handle, pConfig);
  if (status != VX_OK) {
    TraceLine(u"\t%s FAILED! VX_GetChipConfiguration [0x%x]", u"CDeviceCommunication::Read", status);
    return kReadFailed;
  }
  return kOk;
}

LONG CDeviceCommunication::Write(VX_CHIP_CONFIGURATION* pConfig) {
  if (!m_handle) {
    TraceLine(u"\t%s FAILED! Invalid handle", u"CDeviceCommunication::Write");
    return kNoDevice;
  }
  const VX_STATUS status = VX_SetChipConfiguration(m_handle, pConfig);
  if (status != VX_OK) {
    TraceLine(u"\t%s FAILED! VX_SetChipConfiguration [0x%x]", u"CDeviceCommunication::Write", status);
    return kWriteFailed;
  }
  return kOk;
}

void CDeviceCommunication::Close() {
  if (!m_handle) return;
  VX_Close(m_handle);
  // Clearing the handle makes a second Close do nothing, such as the destructor's after an
  // explicit Close.
  m_handle = nullptr;
}
