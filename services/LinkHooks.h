// Connects the printer link to the user interface: reply waits serve the event loop, the
// stalled-write question is asked on the user-interface thread whatever thread writes, and a
// worker thread's interruption request ends a send it is blocked in.
#pragma once

void InstallLinkHooks();

// The stalled-write question itself; true when the user chose to go on. Once the program is
// closing (SetLinkShuttingDown), a question asked from then on, or still waiting for its answer on
// a worker thread, is answered No without waiting for the user interface.
bool AskContinueStalledWrite();
