#pragma once

// ASCII rules of protocol texts (header names, schemes, hosts, tokens), which no locale changes:
// only the 26 letters A-Z have a lower case here.

#include <algorithm>
#include <string>
#include <string_view>

namespace quelt::core {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower);
  return lowered;
}

// Equal when ASCII letters are compared without their case.
constexpr bool ascii_case_blind_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

constexpr bool ascii_case_blind_starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_case_blind_equal(text.substr(0, prefix.size()), prefix);
}

constexpr bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An HTTP token's character: a letter, a digit or one of !#$%&'*+-.^_`|~.
constexpr bool is_token_char(char c) { return is_ascii_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos; }

// At least one token character and nothing else (a method, a header's name).
constexpr bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

}  // namespace quelt::core
