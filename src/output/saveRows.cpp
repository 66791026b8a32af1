/*
 * Saves the result rows through replaceFile, whose filler writes the chosen format into the
 * temporary path: text formats by writeLines, workbooks by writeXlsx. writeLines puts the file
 * start, the header and each row line with fwrite, and stops at the first failure.
 */
#include "output/saveRows.h"

#include "output/rowLines.h"
#include "output/writeXlsx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora {

namespace {

// Closes the stream when writeLines returns while still holding it.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

Expected<void> writeLines(const std::filesystem::path& path, LineFormat format,
                          const std::vector<ResultRow>& rows, const FieldSet& fields) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    const auto put = [&](std::string_view text) {
        // An empty view may carry a null pointer, which fwrite must not be given.
        return text.empty() || std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    };
    // A failed fopen leaves the pointer null, so nothing is written and errno still holds fopen's
    // reason.
    bool written = file && put(fileStart(format)) && put(headerLine(format, fields));
    for (auto row = rows.begin(); written && row != rows.end(); ++row) {
        written = put(rowLine(format, *row, fields));
    }
    // fclose flushes the last buffer, so its failure is a write failure too.
    if (!written || std::fclose(file.release()) != 0) {
        return Failure(std::strerror(errno));
    }
    return {};
}

} // namespace

Expected<void> saveRows(const std::filesystem::path& path, FileFormat format,
                        const std::vector<ResultRow>& rows, const FieldSet& fields) {
    return replaceFile(path, [&](const std::filesystem::path& temporary) -> Expected<void> {
        switch (format) {
        case FileFormat::Csv:
            return writeLines(temporary, LineFormat::Csv, rows, fields);
        case FileFormat::Tsv:
            return writeLines(temporary, LineFormat::Tsv, rows, fields);
        case FileFormat::JsonLines:
            return writeLines(temporary, LineFormat::JsonLines, rows, fields);
        case FileFormat::Xlsx:
            return writeXlsx(temporary, rows, fields);
        }
        return {};
    });
}

} // namespace velmora
