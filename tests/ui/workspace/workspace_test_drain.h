#pragma once
// Ends the calls a test left open on fakes, so that no waiting flow stays suspended (and no
// coroutine frame is left behind). Each failure may start a next call, so it goes on until
// nothing is open.

#include <exception>
#include <stdexcept>

#include "ui/kit/testing.h"

namespace sorvia::ui::testing {

template <class... Ops>
void failWhatIsOpen(Ops&... ops) {
  const auto drain = [](auto& op) {
    bool failed = false;
    while (op.fail(std::make_exception_ptr(std::runtime_error("the test ended")))) failed = true;
    return failed;
  };
  for (bool open = true; open;) {
    open = (drain(ops) | ...);
    kit::settleEvents();
  }
}

}  // namespace sorvia::ui::testing
