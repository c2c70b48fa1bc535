// sorvia-customer list <package.qvet> <access code>: the package's identity and its photos.

#include <iostream>
#include <stdexcept>

#include "tools/customer/command.h"
#include "tools/customer/customer_package.h"

namespace customer {
namespace {

// The work folder is declared before the package so that it is destroyed after it: the archive is
// closed before the folder holding package.zip is removed.
int list(const std::vector<std::string>& args) {
  if (args.size() != 2) throw std::invalid_argument("expected <package.qvet> <access code>");
  WorkFolder work;
  const CustomerPackage p = openCustomerPackage(args[0], args[1], work.path());
  std::cout << "project " << p.projectId << "\n"
            << "package " << p.packageId << "\n"
            << "signed-by " << p.keyId << "\n"
            << "photos " << p.photos.size() << "\n";
  // A tab parts the id from the file name, so names with spaces stay readable to scripts.
  for (const CustomerPhoto& photo : p.photos) std::cout << photo.photoId << "\t" << photo.originalFilename << "\n";
  return 0;
}

}  // namespace
}  // namespace customer

CUSTOMER_COMMAND(list, "<package.qvet> <access code>", customer::list);
