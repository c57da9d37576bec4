#pragma once

// What the fault stories send: text drafts to #general, the one channel they follow.

#include <quelt/records/draft.hpp>

#include <string>

namespace quelt::host::testing {

inline constexpr const char* general_only =
    R"([{"id":"c-general","workspace_id":"w-acme","name":"general","kind":"standard"}])";

inline core::Draft text_draft(std::string body) {
  core::Draft draft;
  draft.body = std::move(body);
  return draft;
}

}  // namespace quelt::host::testing
