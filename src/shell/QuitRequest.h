#pragma once

// The dynamic property of the application object that marks a quit as asked for: the state goes
// with the application object, not with the process.
inline constexpr char kQuitRequestedProperty[] = "zelkQuitRequested";

// The one way to end the program: ends the event loop once, however often it is asked.
void requestQuit();
// Whether requestQuit was called for the application object there is now.
bool isQuitRequested();
