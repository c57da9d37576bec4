#include <quelt/host/update_records.hpp>
#include <quelt/json/json_writer.hpp>

namespace quelt::host {

namespace {
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;
}  // namespace

std::string update_info_to_json(const UpdateInfo& info) {
  std::string out;
  core::JsonObjectWriter object = core::begin_json_object(out);
  core::write_string_field(object, "version", info.version);
  core::write_string_field(object, "url", info.url);
  core::write_string_field(object, "sha256", info.sha256);
  core::write_field_key(object, "size");
  core::write_json_unsigned(out, info.size);
  core::write_json_bytes(out, "}");
  return out;
}

std::string download_event_to_json(const DownloadEvent& event) {
  std::string out;
  std::visit(Overloaded{
                 [&out](const DownloadStarted& started) {
                   core::write_json_bytes(out, R"({"event":"Started","data":{"contentLength":)");
                   core::write_json(out, started.content_length);
                   core::write_json_bytes(out, "}}");
                 },
                 [&out](const DownloadProgress& progress) {
                   core::write_json_bytes(out, R"({"event":"Progress","data":{"chunkLength":)");
                   core::write_json_unsigned(out, progress.chunk_length);
                   core::write_json_bytes(out, "}}");
                 },
                 [&out](const DownloadFinished&) { core::write_json_bytes(out, R"({"event":"Finished"})"); },
             },
             event);
  return out;
}

}  // namespace quelt::host
