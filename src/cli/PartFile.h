#pragma once

#include "text/Expected.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

/// FILE.part, where the rows of an --output FILE go while the run lasts. It is locked (flock) for as
/// long as this object lives, so a second run on the same FILE is refused instead of truncating it;
/// it has the permission bits of the FILE it will replace (0666 less the umask for a new FILE); and
/// it takes FILE's place only after its data reached the disk.
class PartFile {
public:
    /// Opens and locks FILE.part beside `file`, creating it when missing, without changing what it
    /// holds; fails with what went wrong (another run holds it, it cannot be written).
    static Expected<std::unique_ptr<PartFile>> lock(const std::filesystem::path& file);

    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    /// Cuts the file back to its first `bytes` (0 for a fresh run; none keeps it whole) and opens it
    /// for appending rows; fails also when the file is shorter than that.
    Expected<void> start(std::optional<std::uintmax_t> bytes);

    /// Where the rows go once started.
    std::ostream& rows() { return rows_; }

    /// Flushes the rows and returns the file's length; std::nullopt when that fails.
    std::optional<std::uintmax_t> flushedLength();

    /// Closes the rows, pushes them to the disk and renames the file over FILE, if FILE.part is still
    /// the file locked (the same device and inode); on failure FILE stays as it was.
    Expected<void> replaceTarget();

    /// The path of FILE.part.
    const std::filesystem::path& path() const { return part_; }

private:
    PartFile(std::filesystem::path file, int descriptor);

    std::filesystem::path file_;
    std::filesystem::path part_;
    int descriptor_;
    std::ofstream rows_;
};

} // namespace velmora
