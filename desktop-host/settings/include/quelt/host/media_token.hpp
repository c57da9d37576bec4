#pragma once

// MediaToken: the shell's copy of the user's token, which the media scheme sends upstream.
// It starts with no token; engine_connect and engine_set_token replace it, nothing empties it
// again (a sign-out leaves it), and an empty text is a present token.

#include <mutex>
#include <optional>
#include <string>

namespace quelt::host {

class MediaToken {
 public:
  // Any thread; the lock is held for the copy or the replacement only.
  std::optional<std::string> get() const;
  void set(std::optional<std::string> token);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> token_;
};

inline std::optional<std::string> media_token_get(const MediaToken& state) { return state.get(); }
inline void media_token_set(MediaToken& state, std::optional<std::string> token) { state.set(std::move(token)); }

}  // namespace quelt::host
