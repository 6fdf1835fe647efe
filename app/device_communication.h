// CDeviceCommunication: the programmer's connection to the one connected chip, for one read
// attempt or for one write or erase. It opens the first device of the library's list, asks for
// the firmware version, reads, writes or erases the configuration record and closes the device
// again. Each operation writes its own failure trace line and hands back a code; none retries.
#pragma once

#include "library/pyrene.h"

class CDeviceCommunication {
 public:
  // Results of Open, Read and Write. Callers test for zero; the others tell the kind of failure.
  enum : LONG {
    kOk = 0,
    kNotOpened = 1,     // Open: the device was not opened
    kNoDevice = 2,      // Read, Write: the connection holds no device; nothing was sent
    kReadFailed = 3,    // Read: the record request failed
    kWriteFailed = 4,   // Write: the set or erase request failed (or the record was refused)
  };

  CDeviceCommunication();
  // Gives a device still held back to the library.
  ~CDeviceCommunication();
  // A connection owns its handle: it is neither copied nor assigned.
  CDeviceCommunication(const CDeviceCommunication&) = delete;
  CDeviceCommunication& operator=(const CDeviceCommunication&) = delete;

  // Opens the first listed device; kOk or kNotOpened. A device whose identifiers are not the
  // family's gets a warning line and is used all the same.
  LONG Open();
  // The device's firmware version; 0 when the request failed or no device is held.
  ULONG GetFirmwareVersion();
  // Fills the caller's record from the chip; kOk, kNoDevice or kReadFailed.
  LONG Read(VX_CHIP_CONFIGURATION* pConfig);
  // Stores the caller's record (the library may clear bits of it before sending), or with null
  // erases the stored one; kOk, kNoDevice or kWriteFailed.
  LONG Write(VX_CHIP_CONFIGURATION* pConfig);
  // Releases the device when one is held; otherwise does nothing.
  void Close();

 private:
  VX_HANDLE m_handle;  // the device held open; null when none
};
