#include "cli/PartFile.h"

#include "output/replaceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

namespace fs = std::filesystem;

Failure failure(const std::string& what, const fs::path& path, int error) {
    return Failure(what + " " + path.string() + ": " + std::strerror(error));
}

/// The process's umask, read without changing it (umask() would change it for every thread).
mode_t currentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return mode_t(mask);
}

/// The bits FILE.part must have: those of the FILE it replaces, so that a private file stays
/// private, or those of any new file.
mode_t modeFor(const fs::path& file) {
    struct stat target {};
    if (::stat(file.c_str(), &target) == 0 && S_ISREG(target.st_mode)) {
        return target.st_mode & 07777;
    }
    return 0666 & ~currentUmask();
}

} // namespace

PartFile::PartFile(fs::path file, int descriptor)
    : file_(std::move(file)), part_(file_.string() + ".part"), descriptor_(descriptor) {}

PartFile::~PartFile() {
    rows_.close();
    ::close(descriptor_);
}

Expected<std::unique_ptr<PartFile>> PartFile::lock(const fs::path& file) {
    const fs::path part = file.string() + ".part";
    // A run that finishes renames its part away while it holds the lock: a part locked after that is
    // no longer FILE.part, so the lock is taken again on the file that now bears the name.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const int descriptor = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            return failure("cannot write", part, errno);
        }
        std::unique_ptr<PartFile> opened(new PartFile(file, descriptor));
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                return Failure("another run is writing " + file.string() + " (its " +
                               part.filename().string() + " is locked)");
            }
            return failure("cannot lock", part, errno);
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(descriptor, &held) != 0) {
            return failure("cannot write", part, errno);
        }
        if (::stat(part.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            return opened;
        }
    }
    return Failure("cannot lock " + part.string() + ": other runs keep replacing it");
}

Expected<void> PartFile::start(std::optional<std::uintmax_t> bytes) {
    struct stat held {};
    if (::fstat(descriptor_, &held) != 0) {
        return failure("cannot write", part_, errno);
    }
    const auto length = std::uintmax_t(held.st_size);
    if (bytes && length < *bytes) {
        return Failure(part_.string() + " holds " + std::to_string(length) + " bytes, fewer than the " +
                       std::to_string(*bytes) + " its checkpoint counts");
    }
    if (::fchmod(descriptor_, modeFor(file_)) != 0 ||
        ::ftruncate(descriptor_, off_t(bytes.value_or(length))) != 0) {
        return failure("cannot write", part_, errno);
    }
    rows_.open(part_, std::ios::binary | std::ios::app);
    if (!rows_) {
        return failure("cannot write", part_, errno);
    }
    return {};
}

std::optional<std::uintmax_t> PartFile::flushedLength() {
    struct stat held {};
    if (!rows_.flush() || ::fstat(descriptor_, &held) != 0) {
        return std::nullopt;
    }
    return std::uintmax_t(held.st_size);
}

Expected<void> PartFile::replaceTarget() {
    rows_.close();
    if (rows_.fail()) {
        return Failure("cannot write " + part_.string());
    }
    // Without the sync a crash soon after the rename could leave FILE empty.
    if (::fsync(descriptor_) != 0) {
        return failure("cannot write", part_, errno);
    }
    // The rename goes by name: if another file took FILE.part's name while the run lasted (a person
    // moved the part away, another program wrote its own), that file would take FILE's place. The
    // run's rows are in the file it locked, wherever that is now; both stay as they are.
    struct stat held {};
    struct stat named {};
    if (::fstat(descriptor_, &held) != 0) {
        return failure("cannot write", part_, errno);
    }
    if (::lstat(part_.c_str(), &named) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        return Failure(
            "cannot replace " + file_.string() + ": " + part_.string() +
            " is no longer the file this run wrote (another file took its name, or none has it); " +
            file_.string() + " and " + part_.string() + " are left as they are");
    }
    if (std::rename(part_.c_str(), file_.c_str()) != 0) {
        return failure("cannot replace", file_, errno);
    }
    if (!syncDirectory(file_)) {
        return failure("cannot sync the directory of", file_, errno);
    }
    return {};
}

} // namespace velmora
