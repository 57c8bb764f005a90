#pragma once

class PosSimulator;

// Ends the simulator on a termination request from outside (SIGINT or SIGTERM; Ctrl+C or the console
// closing on Windows) the way a server shutting down does: clients are told they may come back, then the
// event loop quits.
void closeOnTermination(PosSimulator& simulator);

// What a termination request does, in the event loop's thread.
void closeForTermination(PosSimulator& simulator);
