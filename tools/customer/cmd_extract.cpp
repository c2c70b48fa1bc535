// sorvia-customer extract <package.qvet> <access code> <folder>: writes every preview, checked
// against the signed manifest, as <folder>/<photo id>.jpg.

#include <iostream>
#include <stdexcept>

#include "tools/customer/command.h"
#include "tools/customer/customer_package.h"

namespace customer {
namespace {

int extract(const std::vector<std::string>& args) {
  if (args.size() != 3) throw std::invalid_argument("expected <package.qvet> <access code> <folder>");
  WorkFolder work;
  const CustomerPackage p = openCustomerPackage(args[0], args[1], work.path());
  for (const auto& file : extractPreviews(p, args[2])) std::cout << file.string() << "\n";
  return 0;
}

}  // namespace
}  // namespace customer

CUSTOMER_COMMAND(extract, "<package.qvet> <access code> <folder>", customer::extract);
