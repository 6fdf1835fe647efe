// The programmer's resources: the main dialog's template and the program icon, registered with
// the framework under their numbers (resource.h). Safe to call more than once.
#pragma once

void RegisterProgramResources();
