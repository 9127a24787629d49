#pragma once
// Random identifiers in the hyphenated lower-case form of a version-4 UUID.
#include <string>

namespace sorvantide::util {

std::string random_uuid_v4();

}  // namespace sorvantide::util
