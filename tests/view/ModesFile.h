#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The page's mode file (view/xml/configuration.xml) for tests that start from given modes and
// read back what the page wrote.
struct ModeEntry {
    QString name;
    QString program;
    // Written as the deviceProfile attribute; a null text leaves the attribute out, as a mode
    // file from before device profiles has it.
    QString deviceProfile;
    // The mode's index attribute; empty: its place in the list, counted from 1.
    QString index = {};
};

// A mode file holding modes, with modeSetting's current attribute set to current.
QByteArray modesFile(const QList<ModeEntry>& modes, int current = 1);

// The modes of a mode file, "index|name|bindingProcess|deviceProfile" each, "-" for an attribute
// the mode lacks; {"<unreadable>"} when the file does not parse.
QStringList modesIn(const QByteArray& xml);

// modeSetting's current attribute, "-" when it is missing; "<unreadable>" as above.
QString currentModeIn(const QByteArray& xml);
