#pragma once

// The writer's output: bytes are written through a pointer into a buffer on the stack, which
// goes to the std::string in one append whenever it fills and when the output ends. Asking for
// room is one comparison, so values and separators cost no call into std::string each, and a
// single value is still appended in one piece.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace quelt::core::json_detail {

class JsonOutput {
 public:
  // The most that one request for room may ask for.
  static constexpr std::size_t capacity = 4096;

  explicit JsonOutput(std::string& out) : out_(out) {}
  ~JsonOutput() { flush(); }
  JsonOutput(const JsonOutput&) = delete;
  JsonOutput& operator=(const JsonOutput&) = delete;

  // Where to write next, with room for at least `size` (at most `capacity`) bytes.
  char* room(std::size_t size) {
    if (static_cast<std::size_t>(buffer_ + capacity - at_) < size) flush();
    return at_;
  }
  // Marks the bytes up to `end` (within the room asked for) as written.
  void wrote(char* end) { at_ = end; }

  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  template <std::size_t N>
  void put(const char (&literal)[N]) {
    std::memcpy(room(N - 1), literal, N - 1);
    at_ += N - 1;
  }

 private:
  void flush() {
    out_.append(buffer_, static_cast<std::size_t>(at_ - buffer_));
    at_ = buffer_;
  }

  std::string& out_;
  char* at_ = buffer_;
  char buffer_[capacity];
};

// The first and the last sizeof(Word) bytes of `size` (from one to two words), which overlap
// in the middle.
template <typename Word>
inline void copy_both_ends(char* to, const char* from, std::size_t size) {
  Word head = 0;
  Word tail = 0;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + size - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + size - sizeof(Word), &tail, sizeof(Word));
}

// Copies `size` bytes, mostly fewer than sixteen: overlapping fixed-size copies, which inline,
// instead of a call to memcpy, which costs more than copying a short key or a number's digits.
inline void copy_short(char* to, const char* from, std::size_t size) {
  if (size >= 16) {
    std::memcpy(to, from, size);
  } else if (size >= 8) {
    copy_both_ends<std::uint64_t>(to, from, size);
  } else if (size >= 4) {
    copy_both_ends<std::uint32_t>(to, from, size);
  } else if (size > 0) {
    to[0] = from[0];
    to[size / 2] = from[size / 2];
    to[size - 1] = from[size - 1];
  }
}

}  // namespace quelt::core::json_detail
