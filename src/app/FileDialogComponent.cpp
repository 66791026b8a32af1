#include "app/FileDialogComponent.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>

#include <utility>

namespace velmora {

const QString FileDialogComponent::kCsvFilter = QStringLiteral("CSV (UTF-8) (*.csv)");
const QString FileDialogComponent::kXlsxFilter = QStringLiteral("Excel (*.xlsx)");
const QString FileDialogComponent::kTsvFilter = QStringLiteral("Tab-separated text (*.tsv *.txt)");

namespace {

FileDialogComponent::Presenter& presenter() {
    static FileDialogComponent::Presenter current;
    return current;
}

/// The extension each filter gives a bare name, and each format's own.
QString extensionOf(const QString& filter) {
    if (filter == FileDialogComponent::kXlsxFilter) {
        return QStringLiteral("xlsx");
    }
    if (filter == FileDialogComponent::kTsvFilter) {
        return QStringLiteral("tsv");
    }
    return QStringLiteral("csv");
}

/// The save dialog. A bare name gets the chosen filter's extension before the dialog asks whether
/// to replace an existing file, so that the question is about the file that will be written.
class SaveDialog : public QFileDialog {
public:
    explicit SaveDialog(QWidget* parent) : QFileDialog(parent, QStringLiteral("保存数据")) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // A native dialog confirms the name as typed and gets the extension only afterwards.
        setOption(QFileDialog::DontUseNativeDialog);
        setNameFilters({FileDialogComponent::kCsvFilter, FileDialogComponent::kXlsxFilter,
                        FileDialogComponent::kTsvFilter});
    }

    void accept() override {
        // The filter may have changed since the dialog opened, by the user or by the program.
        setDefaultSuffix(extensionOf(selectedNameFilter()));
        QFileDialog::accept();
    }
};

std::optional<SaveChoice> showDialog(QWidget* parent) {
    SaveDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return FileDialogComponent::choiceFor(dialog.selectedFiles().front(), dialog.selectedNameFilter());
}

} // namespace

std::optional<SaveChoice> FileDialogComponent::askSavePath(QWidget* parent) const {
    return presenter() ? presenter()(parent) : showDialog(parent);
}

void FileDialogComponent::setPresenter(Presenter replacement) {
    presenter() = std::move(replacement);
}

SaveChoice FileDialogComponent::choiceFor(const QString& fileName, const QString& selectedFilter) {
    // What the name says wins over the filter: "dresses.xlsx" typed under the CSV filter is meant
    // as a workbook, and a CSV file under that name would not open as one.
    static const QHash<QString, FileFormat> kFormatsByExtension = {{QStringLiteral("csv"), FileFormat::Csv},
                                                                   {QStringLiteral("xlsx"), FileFormat::Xlsx},
                                                                   {QStringLiteral("tsv"), FileFormat::Tsv},
                                                                   {QStringLiteral("txt"), FileFormat::Tsv}};
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const FileFormat byFilter = kFormatsByExtension.value(extensionOf(selectedFilter));
    return {fileName, kFormatsByExtension.value(extension, byFilter)};
}

} // namespace velmora
