// Two read-only presentations of a configuration record in the log: the field dump and the hex dump.
#pragma once

#include "library/pyrene.h"

// Every field on a trace line of its own, coded values spelled out. With `afterRead` the chip's
// status byte is added: decoded as trace lines and once more as the "DESCRIPTION:" user lines.
void LogConfigurationFields(const VX_CHIP_CONFIGURATION& record, BOOL afterRead);

// The 152 bytes as ten user lines of byte pairs: "0000: 2B1E 327E ...".
void LogConfigurationHex(const VX_CHIP_CONFIGURATION& record);
