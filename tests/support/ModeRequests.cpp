/*
 * Builds the modifyProfile request that sets the name attribute of the mode whose configindex is
 * 1.
 */
#include "ModeRequests.h"

QJsonObject renameFirstMode(const QString& name) {
    return {{"funcname", "modifyProfile"},
            {"filePath", kModesFile},
            {"xpath", "/profile/solution/modesetting/modes[@configindex='1']"},
            {"attribute", "name"},
            {"attributeValue", name}};
}
