#pragma once
// File dialogs filter by extension. GTK's glob patterns compare letters exactly, so
// "A.SDLXLIFF" would be hidden by "*.sdlxliff"; each letter becomes a bracket of both
// cases instead.
#include <string>
#include <string_view>

namespace sorvantide::host {

// "sdlxliff" -> "*.[sS][dD][lL][xX][lL][iI][fF][fF]"; "*" stays "*". Glob characters
// in the extension are escaped so they match themselves.
std::string extension_glob(std::string_view extension);

}  // namespace sorvantide::host
