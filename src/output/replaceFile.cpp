#include "output/replaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

namespace fs = std::filesystem;

Failure failure(std::string_view what, const fs::path& path, int error) {
    return Failure(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

/// Removes the temporary file on every path that does not rename it into place.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const fs::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    fs::path path_;
};

/// Creates a new empty file beside `path` with a name no one else uses; its mode follows the umask
/// like that of any new file. Empty path and errno set on failure.
fs::path createTemporaryBeside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = directory / ("." + path.filename().string() + ".tmp-" +
                                                std::to_string(::getpid()) + "-" + std::to_string(counter++));
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

/// Pushes the file's data to the disk, so that a crash after the rename cannot leave an empty file.
bool syncFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

/// Makes a new copy of a regular file keep the old one's permission bits (a file the user made
/// private stays private); a new file, or one that replaces a symbolic link, keeps the umask's.
bool keepPermissions(const fs::path& path, const fs::path& temporary) {
    struct stat old {};
    if (::lstat(path.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
        return true;
    }
    return ::chmod(temporary.c_str(), old.st_mode & 07777) == 0;
}

} // namespace

bool syncDirectory(const fs::path& path) {
    // After a crash the name then leads to the new file, not to the old one or to none.
    const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

Expected<void> replaceFile(const fs::path& path, const FileFiller& fill) {
    if (path.filename().empty()) {
        return failure("cannot write", path, EISDIR);
    }
    TemporaryFile temporary(createTemporaryBeside(path));
    if (temporary.path().empty()) {
        return failure("cannot write", path, errno);
    }
    if (auto filled = fill(temporary.path()); !filled) {
        return Failure("cannot write " + path.string() + ": " + filled.error());
    }
    if (!keepPermissions(path, temporary.path()) || !syncFile(temporary.path())) {
        return failure("cannot write", path, errno);
    }
    if (std::rename(temporary.path().c_str(), path.c_str()) != 0) {
        return failure("cannot replace", path, errno);
    }
    temporary.keep();
    if (!syncDirectory(path)) {
        return failure("cannot sync the directory of", path, errno);
    }
    return {};
}

Expected<void> replaceFileContent(const fs::path& path, std::string_view content) {
    return replaceFile(path, [content](const fs::path& temporary) -> Expected<void> {
        std::ofstream out(temporary, std::ios::binary);
        out.write(content.data(), std::streamsize(content.size()));
        out.close();
        if (!out) {
            return Failure(std::strerror(errno));
        }
        return {};
    });
}

} // namespace velmora
