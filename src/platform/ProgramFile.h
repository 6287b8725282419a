#pragma once

#include <QString>

// Whether path names a program this user can start: a file (links followed, never a folder) that
// the system lets this user execute and that holds a format it runs, a compiled program or a
// script with an interpreter line. An execute permission alone does not make a program: files on
// a FAT or NTFS stick, or copied from one, carry it whatever they hold. why, when given, says what
// is wrong with a file that is no program.
bool isStartableProgram(const QString& path, QString* why = nullptr);
