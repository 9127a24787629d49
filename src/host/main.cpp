/*
 * Hands over to run(), whose result becomes the process exit code.
 */
#include "host/host.hpp"

int main() { return sorvantide::host::run(); }
