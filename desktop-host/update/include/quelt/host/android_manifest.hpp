/*
 * Maps the manifest's JSON object onto a plain struct, through a JsonRecord specialization that
 * pairs each key with a member pointer.
 */
#pragma once

#include <quelt/base/result.hpp>
#include <quelt/json/json_error.hpp>
#include <quelt/json/json_read.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace quelt::host {

// The update manifest of the Android package.
struct AndroidManifest {
  std::string version_name;
  std::string url;
  std::string sha256;  // hexadecimal
  // Upper limit for the download: a package body longer than this fails.
  std::uint64_t size = 0;

  bool operator==(const AndroidManifest&) const = default;
};

// Reads the whole body of the manifest reply.
core::Result<AndroidManifest, core::JsonError> parse_android_manifest(std::string_view body);

}  // namespace quelt::host

template <>
struct quelt::core::JsonRecord<quelt::host::AndroidManifest> {
  using Manifest = quelt::host::AndroidManifest;
  static constexpr std::string_view expecting = "struct AndroidManifest";
  // A new member needs its own entry here, or it keeps its default whatever the body says; the
  // JSON spelling can differ, as with "versionName" and version_name.
  static constexpr auto keys =
      std::tuple(required_key("versionName", &Manifest::version_name), required_key("url", &Manifest::url),
                 required_key("sha256", &Manifest::sha256), required_key("size", &Manifest::size));
};
