#pragma once

// What the program keeps for its user (settings, the message store, the web views' stored
// sign-in) is that user's alone on a machine with other accounts.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include <quelt/base/result.hpp>

namespace quelt::core {

// From now on the process and the processes it starts create files 0600 and folders 0700,
// whatever the session's umask. Called once at start, before other threads run.
void create_files_private();

// The umask the session gave the process, once create_files_private replaced it: what the
// user's own files (one saved where the user chose) and the user's other programs (the browser
// the program starts) are to get. Nothing while the session's umask is in force.
std::optional<mode_t> session_umask();

// Creates the folder (with any missing parent) so that only its owner may enter it, or gives an
// existing one that mode (a folder an older version created may be open to everyone). A folder
// that belongs to another account is left as it is and fails with "the folder belongs to
// another user"; otherwise the system's text when it cannot.
Result<void, std::string> make_private_folder(const std::filesystem::path& folder);

}  // namespace quelt::core
