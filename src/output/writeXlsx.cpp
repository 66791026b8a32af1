#include "output/writeXlsx.h"

#include "output/utf8Text.h"
#include "output/xlsxSheet.h"

namespace velmora {

FillError writeXlsx(const std::filesystem::path& path, const std::vector<ResultRow>& rows) {
    XlsxSheet sheet{{kColumnTitles.begin(), kColumnTitles.end()},
                    {6, 40, 50, 16, 10},
                    {true, false, false, false, true},
                    {}};
    sheet.rows.reserve(rows.size());
    for (const ResultRow& row : rows) {
        std::vector<std::string>& cells = sheet.rows.emplace_back();
        for (const Text& cell : row) {
            cells.push_back(utf8FromText(cell));
        }
    }
    return writeXlsxSheet(path, sheet);
}

} // namespace velmora
