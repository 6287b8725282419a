#include "platform/linux/DesktopPointerStore.h"

// Built without GIO: GNOME's settings are out of reach.
std::unique_ptr<DesktopPointerStore> DesktopPointerStore::gnome() {
    return nullptr;
}
