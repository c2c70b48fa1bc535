/*
 * Holds the table that ties each fuzz target's name to its check, built on first use and shared
 * afterwards.
 */
#include "fuzz/fuzz_checks.h"

namespace sorvia::fuzz {

const std::vector<FuzzTarget>& fuzzTargets() {
  static const std::vector<FuzzTarget> targets = {
      {"json", checkJsonInput},       {"package", checkPackageInput},
      {"customer", checkCustomerInput}, {"image", checkImageInput},
      {"records", checkRecordInput},  {"selection", checkSelectionInput},
  };
  return targets;
}

}  // namespace sorvia::fuzz
