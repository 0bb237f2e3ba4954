#pragma once

// Runs work on the main thread and hands its result back to the caller.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "webshell/result.hpp"

namespace webshell {

using PostToMainThread = std::function<void(std::function<void()>)>;

// On the main thread the work runs at once: posting it and waiting would wait
// on ourselves. From any other thread it is posted and the caller blocks until
// it has run. If the event loop drops the work without running it (it is
// ending), the caller gets an error instead of waiting for ever.
template <class T>
Result<T> callOnMainThread(bool onMainThread, const PostToMainThread& post, std::function<Result<T>()> work) {
  if (onMainThread) return work();

  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  // Only the posted work holds the promise, so dropping the work breaks it.
  post([promise = std::move(promise), work = std::move(work)] {
    // No exception may leave this: it runs inside a toolkit callback.
    try {
      promise->set_value(work());
    } catch (...) {
      try {
        promise->set_exception(std::current_exception());
      } catch (...) {
      }
    }
  });
  try {
    return future.get();
  } catch (const std::future_error&) {
    return Error{"the main thread ended before running the request"};
  } catch (const std::exception& e) {
    return Error{std::string("the request failed on the main thread: ") + e.what()};
  } catch (...) {
    return Error{"the request failed on the main thread"};
  }
}

}  // namespace webshell
