// The reader of IPC argument objects, as the page sends them, for every argument type.

#include <cstddef>
#include <cstdint>
#include <quelt/host/ipc_args.hpp>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quelt::host::IpcArgs args("fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::string_view key : {"channelId", "seq", "watching", "offset", "limit", "draftJson", "beforeSeq"}) {
    (void)args.text(key);
    (void)args.flag(key);
    (void)args.signed_integer(key);
    (void)args.unsigned_integer(key);
  }
  return 0;
}
