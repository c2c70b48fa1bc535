/*
 * Creates the shared thread pool on first use and writes escaped exceptions to the log as
 * warnings.
 */
#include "ui/kit/pool.h"

#include <algorithm>
#include <exception>

namespace sorvia::kit {

QThreadPool& uiPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    // With an ideal count of 1 this still gives 2 workers, so one long job does not hold up the
    // rest.
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    return p;
  }();
  return *pool;
}

namespace detail {
void logEscaped(const char* where, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    qWarning("%s: %s", where, e.what());
  } catch (...) {
    qWarning("%s: an unknown exception", where);
  }
}
}  // namespace detail

}  // namespace sorvia::kit
