#pragma once

// The shared files area: the folder "shared" in the application's local data folder, where
// files shared into the application from outside are placed (by another component; the host
// never writes there). The page reads them back in slices and removes the area when it is done.
// Both run on the main thread, as synchronous commands.

#include <cstdint>
#include <string>
#include <string_view>

#include <quelt/base/result.hpp>
#include <quelt/host/app_folders.hpp>

namespace quelt::host {

// Up to `length` bytes of the file from `offset`, in base64; fewer at the end of the file,
// none at or past it. The path (relative ones from the current folder) must resolve, links and
// ".." followed, to a file inside the shared folder; otherwise, or when either cannot be
// resolved, "not a shared file". A folder, or a file that cannot be opened or read, gives the
// system's text. No more is set aside than the file holds beyond the offset.
core::Result<std::string, std::string> shared_file_chunk(const core::Result<AppFolders, std::string>& folders,
                                                         std::string_view path, std::uint64_t offset,
                                                         std::uint64_t length);

// Removes the shared folder with everything in it; nothing there is no failure.
core::Result<void, std::string> shared_files_clear(const core::Result<AppFolders, std::string>& folders);

}  // namespace quelt::host
