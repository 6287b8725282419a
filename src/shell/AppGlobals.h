#pragma once

// Process-wide state of the client process.
extern bool quitRequested;
// Set when a downloaded client update waits to be installed after the client has quit.
extern bool installUpdateOnExit;

// The one way to end the program: ends the event loop once, however often it is asked.
void requestQuit();
