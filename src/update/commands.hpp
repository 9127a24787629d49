#pragma once
// The update commands of the main page: check_app_update and install_app_update.
#include "lib/command.hpp"
#include "update/update_service.hpp"

namespace sorvantide::update {

void register_update_commands(lib::CommandTable& table, UpdateService& service);

// Asks the application to end with `code`; when the request cannot be posted, the
// process ends directly.
void exit_application(lib::AppHandle& app, int code);

}  // namespace sorvantide::update
