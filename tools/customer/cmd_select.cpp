// sorvia-customer select <package.qvet> <access code> <all|random> <photographer_finish|complete_it_myself>
//   <out.json> [seed]: answers the package with a selection document written to a file.

#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>

#include "tools/customer/command.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/selection_writer.h"

namespace customer {
namespace {

int select(const std::vector<std::string>& args) {
  if (args.size() != 5 && args.size() != 6) {
    throw std::invalid_argument(
        "expected <package.qvet> <access code> <all|random> <photographer_finish|complete_it_myself> <out.json> "
        "[seed]");
  }
  // Both words are checked before the package is opened, so a mistyped choice or mode fails
  // without any decryption.
  AnswerOptions options;
  if (args[2] == "all") {
    options.choice = AnswerChoice::all;
  } else if (args[2] == "random") {
    options.choice = AnswerChoice::random;
  } else {
    throw std::invalid_argument("the choice is all or random");
  }
  if (args[3] == "photographer_finish") {
    options.mode = AnswerMode::photographerFinish;
  } else if (args[3] == "complete_it_myself") {
    options.mode = AnswerMode::completeItMyself;
  } else {
    throw std::invalid_argument("the mode is photographer_finish or complete_it_myself");
  }
  // Without a sixth argument the seed is drawn at random. It is printed at the end either way, so
  // a drawn seed can be passed back in a later run. Text that does not start as a number makes
  // stoull throw, which main reports.
  options.seed = args.size() == 6 ? std::stoull(args[5]) : std::random_device{}();

  WorkFolder work;
  const CustomerPackage package = openCustomerPackage(args[0], args[1], work.path());
  const Answer answer = writeSelectionDocument(package, options);
  // Opening truncates an existing file, so this waits until the document is complete: a refused
  // package leaves an earlier output untouched.
  std::ofstream out(args[4], std::ios::binary | std::ios::trunc);
  out << answer.fileBytes;
  // Closing flushes the buffer, so a write that fails only then is still caught by the check
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + args[4]);
  std::cout << "submission " << answer.submissionId << "\n"
            << "selected " << answer.selected << " of " << package.photos.size() << "\n"
            << "pages " << answer.pages << "\n"
            << "seed " << options.seed << "\n";
  return 0;
}

}  // namespace
}  // namespace customer

// The macro turns the bare word select into the command's name. The function is qualified because
// this line stands outside the namespace.
CUSTOMER_COMMAND(select, "<package.qvet> <access code> <all|random> <photographer_finish|complete_it_myself> "
                         "<out.json> [seed]",
                 customer::select);
