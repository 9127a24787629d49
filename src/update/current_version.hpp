#pragma once
// The current version slot: the build carries no version number of its own, so the
// update check stores what the update service told it here, for the rest of the
// process. The jump server's answers and the tray read it.
#include <optional>
#include <string>

namespace sorvantide::update {

// The version learnt by the last update check, or nullopt before any check (or after
// a check that could not recognise this build).
std::optional<std::string> current_app_version();
void store_current_app_version(std::string version);
void clear_current_app_version();

}  // namespace sorvantide::update
