#pragma once

// ResultRunner: runs store operations and engine steps to completion from a plain test body.
// A failed or unfinished one is recorded as a test failure and gives a default value.

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <quelt/async/task.hpp>
#include <quelt/base/result.hpp>
#include <quelt/testing/manual_scheduler.hpp>
#include <quelt/testing/run_task.hpp>

namespace quelt::core::testing {

class ResultRunner {
 public:
  explicit ResultRunner(ManualScheduler& scheduler) : scheduler_(&scheduler) {}

  template <typename T>
  T ok(Task<Result<T>> task) {
    std::optional<Result<T>> result = run_task(*scheduler_, std::move(task));
    if (!result) {
      ADD_FAILURE() << "the operation did not complete";
      return T{};
    }
    if (!*result) {
      ADD_FAILURE() << result->error().text();
      return T{};
    }
    return std::move(**result);
  }

  void ok(Task<Result<void>> task) {
    std::optional<Result<void>> result = run_task(*scheduler_, std::move(task));
    if (!result) {
      ADD_FAILURE() << "the operation did not complete";
    } else if (!*result) {
      ADD_FAILURE() << result->error().text();
    }
  }

  // The error the operation completed with; a success is a test failure.
  template <typename T>
  std::optional<CoreError> error(Task<Result<T>> task) {
    std::optional<Result<T>> result = run_task(*scheduler_, std::move(task));
    if (!result) {
      ADD_FAILURE() << "the operation did not complete";
      return std::nullopt;
    }
    if (*result) {
      ADD_FAILURE() << "the operation succeeded";
      return std::nullopt;
    }
    return std::move(*result).error();
  }

 private:
  ManualScheduler* scheduler_;
};

}  // namespace quelt::core::testing
