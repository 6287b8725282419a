#pragma once

#include "ClientAppDir.h"

#include <memory>

// For test programs whose target defines ZELK_EXECUTABLE, DC_LIBRARY_PATH and DCSIM_PATH (the
// built client, device library and simulator tool).
#if !defined(ZELK_EXECUTABLE) || !defined(DC_LIBRARY_PATH) || !defined(DCSIM_PATH)
#error "BuiltClientAppDir.h needs ZELK_EXECUTABLE, DC_LIBRARY_PATH and DCSIM_PATH"
#endif

// A private application directory with this build's client, device library and simulator.
inline std::unique_ptr<ClientAppDir> builtClientAppDir(const ClientAppDir::Options& options = {}) {
    return std::make_unique<ClientAppDir>(QStringLiteral(ZELK_EXECUTABLE),
                                          QStringLiteral(DC_LIBRARY_PATH),
                                          QStringLiteral(DCSIM_PATH), options);
}
