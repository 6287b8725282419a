#pragma once

#include "commands/SettingsDesktop.h"

#include <functional>

class UpdateChecks;

// The settings commands' way to the program and the desktop: ending the program, an update
// check, the desktop's handler of an address.
class DesktopActions : public SettingsDesktop {
public:
    DesktopActions(std::function<void()> closeApplication, UpdateChecks& updateChecks)
        : m_closeApplication(std::move(closeApplication)), m_updateChecks(updateChecks) {}

    void closeApplication() override { m_closeApplication(); }
    void requestUpdateCheck(bool manual) override;
    void openUrl(const QUrl& url) override;
    QString executablePath() const override;

private:
    std::function<void()> m_closeApplication;
    UpdateChecks& m_updateChecks;
};
