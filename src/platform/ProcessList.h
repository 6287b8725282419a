#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Which programs are running on this machine, told by their executable files.
class ProcessList {
public:
    virtual ~ProcessList() = default;

    static std::unique_ptr<ProcessList> create();

    // Looks at every running process this program may inspect and sets (*running)[i] to whether
    // at least one of them runs the executable at programs[i], an absolute path compared exactly
    // (letter case included, no link resolved). A process that cannot be inspected is left out.
    // A program whose file was removed or replaced while it runs counts under the path it was
    // started from. Returns false, with the reason in *error when error is not null, when the
    // processes cannot be listed at all; every entry is then false.
    virtual bool findRunning(const QStringList& programs, QList<bool>* running, QString* error) = 0;
};
