// What the platform layer has to tell the user about its own doings (a device left out of the
// list, say). The program's trace lines are where such a note belongs, but the platform cannot
// reach the logger that writes them: the logger hands itself in as the notes' receiver instead.
#pragma once

#include "platform/win32/types.h"

namespace vxplat {

// Takes one note (one line, without its line end) for `context`.
using TraceNoteReceiver = void (*)(void* context, const WCHAR* note);

// Makes `receiver` the one that takes every note from now on; null: standard output (console.h),
// as before any receiver was set. Waits for a note that is being handed to the previous one.
void SetTraceNoteReceiver(TraceNoteReceiver receiver, void* context);

// Brings back standard output if `context` is the receiver's; otherwise changes nothing.
void UnsetTraceNoteReceiver(void* context);

// Hands `note` to the receiver, or writes it to standard output with a line end. Any thread.
void TraceNote(const WCHAR* note);

}  // namespace vxplat
