#pragma once

#include "text/Expected.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velmora {

/// Fills the file at the path it is given (a fresh, empty file); on failure, why ("No space left on
/// device").
using FileFiller = std::function<Expected<void>(const std::filesystem::path& temporary)>;

/// Pushes the directory entry of a file just renamed to `path` to the disk; false, errno set, on
/// failure.
bool syncDirectory(const std::filesystem::path& path);

/// Writes `path` as a whole or not at all: `fill` writes a temporary file beside it, which takes the
/// permission bits of the file it replaces, is synced, renamed over `path`, and the directory synced.
/// On any failure before the rename the temporary file is removed and whatever stood at `path`
/// before is left untouched. A symbolic link at `path` is replaced, not written through. A failure is a
/// sentence that names the file ("cannot write /home/x/a.csv: No space left on device").
Expected<void> replaceFile(const std::filesystem::path& path, const FileFiller& fill);

/// Writes `content` as the whole of `path`, or nothing (replaceFile).
Expected<void> replaceFileContent(const std::filesystem::path& path, std::string_view content);

} // namespace velmora
