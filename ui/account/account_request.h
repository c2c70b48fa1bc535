#pragma once
// One request of an account view to the account service, run on the pool: its value, or the
// server client's failure for the view to show. Any other failure is logged and handed to the
// view's reporter (the window's message bar), never into Qt's event loop.

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QtGlobal>
#include <qcoro/qcorotask.h>

#include "core/account/sorvia_exception.h"
#include "ui/kit/pool.h"

namespace sorvia::ui {

using FailureReporter = std::function<void(const std::exception&)>;

template <class T>
struct AccountReply {
  std::optional<T> value;  // set on success
  std::optional<SorviaException> failure;  // the server client's failure
  bool ok() const { return value.has_value(); }
};

template <class F>
using AccountReplyOf = AccountReply<std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate,
                                                       std::invoke_result_t<F&>>>;

// The caller checks that its view still exists once this returns.
template <class F>
QCoro::Task<AccountReplyOf<F>> askAccount(F request, FailureReporter report) {
  AccountReplyOf<F> reply;
  std::exception_ptr error;
  try {
    auto pending = kit::onPool(std::move(request));
    auto value = co_await pending;
    reply.value.emplace(std::move(value));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return reply;
  try {
    std::rethrow_exception(error);
  } catch (const SorviaException& failure) {
    reply.failure = failure;
  } catch (const std::exception& failure) {
    qWarning("account: %s", failure.what());
    if (report) report(failure);
  } catch (...) {
    qWarning("account: a request failed");
  }
  co_return reply;
}

}  // namespace sorvia::ui
