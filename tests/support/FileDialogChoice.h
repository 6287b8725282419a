#pragma once

#include <QString>

// Answers the client's file dialog titled `caption` on the test's X server with xdotool: focuses
// it, types the path and presses Return. False with *error describing the last xdotool run.
bool chooseInFileDialog(const QString& caption, const QString& path, QString* error);
