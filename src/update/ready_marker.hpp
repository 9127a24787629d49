#pragma once
// The new build's side of the restart hand-shake: once its main window is shown, a
// build that the replacer started writes the update token it was given into the
// ready marker, and the replacer commits the update.
#include <optional>
#include <string>

#include "update/update_service.hpp"

namespace sorvantide::update {

inline constexpr const char* kUpdateTokenVariable = "SORVANTIDE_UPDATE_TOKEN";

// Writes `update-ready-<token>` (content: the token, no line end) into the update data
// folder when SORVANTIDE_UPDATE_TOKEN holds a UUID. Silent in every case: without the
// marker the replacer rolls back on its own.
void mark_update_ready(const UpdateService& service);

// A UUID in its hyphenated form (either letter case) or as 32 plain hexadecimal digits.
bool is_uuid_text(const std::string& text);

}  // namespace sorvantide::update
