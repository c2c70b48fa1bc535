#pragma once
// What must hold for any input of the selection validator, shared by the libFuzzer target and
// the regression test that replays its corpus.

#include <string>
#include <string_view>

namespace sorvia::fuzz {

// Validates the bytes against a fixed in-memory project and checks the invariants of the
// parser and the validator. Returns "" when they hold, else what broke.
std::string checkSelectionInput(std::string_view bytes);

}  // namespace sorvia::fuzz
