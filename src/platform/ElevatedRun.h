#pragma once

#include <QString>
#include <QStringList>

// Runs program with administrator rights, asked for through the desktop's authorisation agent,
// and waits for it to end (however long the person takes to answer). Returns its exit code; -1
// with the reason in error when it could not be run or did not end normally. Codes 126 and 127
// mean the authorisation was refused or failed.
int runElevated(const QString& program, const QStringList& arguments, QString* error);
