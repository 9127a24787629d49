#pragma once
// One spdlog logger per module target, named like "sorvantide_lib" or
// "sorvantide_lib::trados". Records go to standard error; levels error, warn, info.
#include <memory>
#include <string>

#include <spdlog/spdlog.h>

namespace sorvantide::util {

std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace sorvantide::util
