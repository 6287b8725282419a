/*
 * Reads the arguments after the program name into StartupOptions; unknown arguments are ignored,
 * and later ones overwrite earlier ones.
 */
#include "shell/StartupOptions.h"

#include "base/WebLog.h"
#include "shell/InstanceProtocol.h"

#include <cstring>

StartupOptions StartupOptions::parse(int argc, char** argv) {
    StartupOptions options;
    static const char kSeverity[] = "--log-severity=";
    for (int i = 1; i < argc; ++i) {
        // sizeof kSeverity - 1 is 15, the prefix length without the terminating zero, so the rest
        // of the argument is the severity text.
        if (std::strncmp(argv[i], kSeverity, sizeof kSeverity - 1) == 0) {
            options.logSeverity = WebLog::parseSeverity(
                QString::fromLocal8Bit(argv[i] + sizeof kSeverity - 1), WebLog::Info);
        } else if (std::strcmp(argv[i], "--toggle-popup") == 0) {
            options.instanceAction = InstanceProtocol::kTogglePopupAction;
        } else if (std::strcmp(argv[i], "--test-tool") == 0) {
            options.instanceAction = InstanceProtocol::kTestToolAction;
        }
    }
    return options;
}
