#include "app/FileDialogComponent.h"

#include "app/windowSettings.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <utility>

namespace velmora {

const QString FileDialogComponent::kCsvFilter = QStringLiteral("CSV (UTF-8) (*.csv)");
const QString FileDialogComponent::kXlsxFilter = QStringLiteral("Excel (*.xlsx)");
const QString FileDialogComponent::kTsvFilter = QStringLiteral("Tab-separated text (*.tsv *.txt)");
const QString FileDialogComponent::kPngFilter = QStringLiteral("PNG (*.png)");
const QString FileDialogComponent::kSvgFilter = QStringLiteral("SVG (*.svg)");
const QString FileDialogComponent::kSaveTitle = QStringLiteral("保存数据");
const QString FileDialogComponent::kExportTitle = QStringLiteral("导出历史表格");
const QString FileDialogComponent::kChartTitle = QStringLiteral("保存图表");

namespace {

FileDialogComponent::Presenter& presenter() {
    static FileDialogComponent::Presenter current;
    return current;
}

FileDialogComponent::ChartPresenter& chartPresenter() {
    static FileDialogComponent::ChartPresenter current;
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
    if (filter == FileDialogComponent::kPngFilter) {
        return QStringLiteral("png");
    }
    if (filter == FileDialogComponent::kSvgFilter) {
        return QStringLiteral("svg");
    }
    return QStringLiteral("csv");
}

/// The save dialog. A bare name gets the chosen filter's extension before the dialog asks whether
/// to replace an existing file, so that the question is about the file that will be written.
class SaveDialog : public QFileDialog {
public:
    SaveDialog(QWidget* parent, const QString& title, const QStringList& filters, const QString& name)
        : QFileDialog(parent, title) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        // A native dialog confirms the name as typed and gets the extension only afterwards.
        setOption(QFileDialog::DontUseNativeDialog);
        setNameFilters(filters);
        setDirectory(FileDialogComponent::startFolder());
        if (!name.isEmpty()) {
            selectFile(name);
        }
    }

    void accept() override {
        // The filter may have changed since the dialog opened, by the user or by the program.
        setDefaultSuffix(extensionOf(selectedNameFilter()));
        QFileDialog::accept();
    }
};

/// Shows the dialog and hands the chosen name and filter to `choice`; nothing when it is cancelled.
template <typename Choice>
std::optional<Choice> showDialog(QWidget* parent, const QString& title, const QStringList& filters,
                                 const QString& name,
                                 Choice (*choice)(const QString& fileName, const QString& filter)) {
    SaveDialog dialog(parent, title, filters, name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().front();
    setLastSaveFolder(QFileInfo(chosen).absolutePath());
    return choice(chosen, dialog.selectedNameFilter());
}

} // namespace

std::optional<SaveChoice> FileDialogComponent::askSavePath(QWidget* parent, const QString& title,
                                                           const QString& suggestedName) const {
    if (presenter()) {
        return presenter()(parent);
    }
    return showDialog(parent, title, {kCsvFilter, kXlsxFilter, kTsvFilter}, suggestedName, &choiceFor);
}

std::optional<ChartChoice> FileDialogComponent::askChartPath(QWidget* parent,
                                                             const QString& suggestedName) const {
    if (chartPresenter()) {
        return chartPresenter()(parent);
    }
    return showDialog(parent, kChartTitle, {kPngFilter, kSvgFilter}, suggestedName, &chartChoiceFor);
}

QString FileDialogComponent::startFolder() {
    const QString last = lastSaveFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir()) {
        return last;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString FileDialogComponent::suggestedName(const QString& target, const QDate& date, const QString& what) {
    QString subject = target.trimmed();
    // A shop is known by its host; the whole address would make a name of slashes.
    if (const QUrl address(subject); subject.contains(QStringLiteral("http")) && !address.host().isEmpty()) {
        subject = address.host();
    }
    static const QRegularExpression kUnfit(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f]+)"));
    subject.replace(kUnfit, QStringLiteral("_"));
    QStringList parts;
    for (const QString& part : {subject, what, date.toString(Qt::ISODate)}) {
        if (!part.isEmpty()) {
            parts << part;
        }
    }
    return parts.join(QLatin1Char('-'));
}

void FileDialogComponent::setPresenter(Presenter replacement) {
    presenter() = std::move(replacement);
}

void FileDialogComponent::setChartPresenter(ChartPresenter replacement) {
    chartPresenter() = std::move(replacement);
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

ChartChoice FileDialogComponent::chartChoiceFor(const QString& fileName, const QString& selectedFilter) {
    const std::optional<ChartFormat> named = chartFormatOf(QFile::encodeName(fileName).toStdString());
    const ChartFormat byFilter = selectedFilter == kSvgFilter ? ChartFormat::Svg : ChartFormat::Png;
    return {fileName, named.value_or(byFilter)};
}

} // namespace velmora
