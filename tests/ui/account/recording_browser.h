#pragma once
// A browser for the account screens' tests: records the addresses it is asked to open and
// fails every one when told to.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/account/web_pages.h"

namespace sorvia::test {

struct RecordingBrowser {
  ui::BrowserOpen opener() {
    return [asked = asked, fails = fails](const std::string& address) {
      asked->push_back(address);
      if (*fails) throw std::runtime_error("no browser");
    };
  }
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<bool> fails = std::make_shared<bool>(false);
};

}  // namespace sorvia::test
