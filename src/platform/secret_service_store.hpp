#pragma once
// The credential store of the desktop session: the freedesktop Secret Service (GNOME
// Keyring, KWallet, KeePassXC…) reached through libsecret on the session bus.
#include <memory>

#include "platform/credential_store.hpp"

namespace sorvantide::platform {

std::shared_ptr<CredentialStore> secret_service_store();

}  // namespace sorvantide::platform
