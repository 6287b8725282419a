#include "platform/linux/DesktopPointerStore.h"

// Built without GIO: no desktop store is reachable.
std::unique_ptr<DesktopPointerStore> DesktopPointerStore::forCurrentSession() {
    return std::make_unique<DesktopPointerStore>();
}
