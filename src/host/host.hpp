#pragma once

namespace sorvantide::host {

// The application's entry point: single instance, windows, commands, event loop.
// Returns the process exit code when the application ends.
int run();

}  // namespace sorvantide::host
