#pragma once

// Registers the value types that travel through queued signals: the device
// model's and communication's (registerModelMetaTypes) and "DBSubquery*".
// Safe to call more than once.
void registerApplicationMetaTypes();

// The start-up body of the program: the meta types, the application object,
// its initialisation and then the main window and the event loop. Returns -1
// when initialisation fails (no window is shown), else the event loop's exit
// code. A std::exception is logged fatal as "Exception: %1" and thrown on.
int runApplication(int& argc, char** argv);
