/*
 * Chains three xdotool runs, each only when the one before exited with 0. The result described is
 * therefore the first failure, or else the final keypress.
 */
#include "FileDialogChoice.h"

#include "ToolRun.h"

bool chooseInFileDialog(const QString& caption, const QString& path, QString* error) {
    const ToolResult found = xdotool({"search", "--sync", "--onlyvisible", "--name",
                                      "^" + caption + "$", "windowfocus", "--sync"});
    const ToolResult typed = found.exitCode == 0 ? xdotool({"type", "--delay", "20", path}) : found;
    const ToolResult entered = typed.exitCode == 0 ? xdotool({"key", "Return"}) : typed;
    *error = describe(entered);
    return entered.exitCode == 0;
}
