#pragma once
// What the AI suites share: the CommandError a call fails with.
#include <gtest/gtest.h>

#include <functional>

#include "lib/command.hpp"

namespace sorvantide::testing {

// The error record `call` fails with; a JSON null (and a test failure) when it succeeds.
inline Json failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const lib::CommandFailure& failure) {
    return Json::parse(failure.reply().dump());
  }
  ADD_FAILURE() << "expected the call to fail";
  return nullptr;
}

}  // namespace sorvantide::testing
