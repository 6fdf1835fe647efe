// Device files: CreateFileW opens a device interface path (as the configuration manager lists
// it) on the process's DeviceHost. The file is a kernel object: CloseHandle closes it, and
// WinUsb_Initialize starts WinUSB on it. Paths that are not device interfaces are not files here.
#pragma once

#include "platform/win32/types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

// Opens the device behind an interface path (compared without regard to ASCII case). Only
// OPEN_EXISTING is accepted (else ERROR_INVALID_PARAMETER); `security` and `templateFile` are
// ignored. Returns INVALID_HANDLE_VALUE with the last error set when the device cannot be opened:
// ERROR_FILE_NOT_FOUND for a path that is not present, ERROR_OPERATION_ABORTED once the run has
// ended (run_end.h), or the host's error.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
