#pragma once

#include <QString>
#include <QStringList>

// Starts a program that outlives this process. With elevated set it runs with administrator
// rights, asked for through the desktop's authorisation agent. False with the reason in error when
// the program could not be started.
bool startDetachedProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory, bool elevated, QString* error);
