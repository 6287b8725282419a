#pragma once

// Process-wide state of the client process.
extern bool quitRequested;

// The one way to end the program: ends the event loop once, however often it is asked.
void requestQuit();
