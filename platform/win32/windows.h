// Everything of the kernel stand-in in one include, for the programmer's own code.
#pragma once

#include "platform/win32/clock.h"
#include "platform/win32/console.h"
#include "platform/win32/file_stream.h"
#include "platform/win32/handles.h"
#include "platform/win32/heap.h"
#include "platform/win32/last_error.h"
#include "platform/win32/sync.h"
#include "platform/win32/threads.h"
#include "platform/win32/types.h"
#include "platform/win32/wtext.h"
