// Everything of the dialog framework in one include, for the programmer's own code.
#pragma once

#include "platform/ui/controls.h"
#include "platform/ui/cstring.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_map.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/send_message.h"
#include "platform/ui/window.h"
#include "platform/ui/winapp.h"
#include "platform/ui/wnd.h"
