#pragma once

#include <QJsonObject>

// One profile edited and saved over and over from the page (modifyProfile, then savexml) while
// the client is killed with SIGKILL at random moments and started again: after every kill the
// file must hold a version that was written, no older than the last save the page saw answered,
// never a torn or empty file. {"pass": bool, ...}; {"error"} when it could not run.
QJsonObject runProfileKillLoad(int edits, int kills, quint32 seed);
