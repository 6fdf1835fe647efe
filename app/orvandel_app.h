// COrvandelApp: the programmer's application object. Its start-up refuses to run beside another
// copy of the programmer of the same user, runs the main dialog modally and returns FALSE, so
// that the process ends with the dialog.
#pragma once

#include "platform/ui/framework.h"

class COrvandelApp : public CWinApp {
 public:
  COrvandelApp();
  BOOL InitInstance() override;
};

extern COrvandelApp theApp;
