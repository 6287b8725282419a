#pragma once

#include <QByteArray>

// The PEM text of the Ed25519 public key this build trusts for update packages, or nothing when
// the build was made without one (packages are then checked by their hash alone).
QByteArray builtInUpdatePublicKey();
