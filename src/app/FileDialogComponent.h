#pragma once

#include "history/historyChart.h"
#include "output/saveRows.h"

#include <QDate>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

/// Where the user chose to save the table, and in which format.
struct SaveChoice {
    QString path;
    FileFormat format = FileFormat::Csv;
};

/// Where the user chose to save a chart, and as which picture.
struct ChartChoice {
    QString path;
    ChartFormat format = ChartFormat::Png;
};

/// The window's file dialog component: part of the form but never drawn. It asks where to save a
/// table or a chart; tests put presenters in place of the dialog so that nothing waits for the user.
class FileDialogComponent : public QObject {
    Q_OBJECT
public:
    /// The place the component holds on the window's form.
    static constexpr QRect kFormPlace{464, 352, 72, 40};

    /// The dialog's filters, in the order offered; the first is the one chosen at first.
    static const QString kCsvFilter;
    static const QString kXlsxFilter;
    static const QString kTsvFilter;
    static const QString kPngFilter;
    static const QString kSvgFilter;

    /// Shows the dialog (or the presenter) and returns the chosen file; nothing when it is cancelled.
    using Presenter = std::function<std::optional<SaveChoice>(QWidget* parent)>;
    /// The same for a chart.
    using ChartPresenter = std::function<std::optional<ChartChoice>(QWidget* parent)>;

    /// The titles of the dialogs.
    static const QString kSaveTitle;
    static const QString kExportTitle;
    static const QString kChartTitle;

    using QObject::QObject;

    /// Asks for the file to save a table to, modal over `parent`, under `title`, offering
    /// `suggestedName` in the folder last saved into (else Documents, else home); nothing when
    /// cancelled. UI thread only.
    std::optional<SaveChoice> askSavePath(QWidget* parent, const QString& title = kSaveTitle,
                                          const QString& suggestedName = {}) const;

    /// Asks for the file to save a chart to, as PNG or SVG, modal over `parent`, as askSavePath does;
    /// nothing when cancelled. UI thread only.
    std::optional<ChartChoice> askChartPath(QWidget* parent, const QString& suggestedName = {}) const;

    /// The folder a save dialog starts in: the one last saved into while it exists, else the user's
    /// Documents folder while it exists, else the home folder.
    static QString startFolder();

    /// A file name, without extension, for what was collected for `target` (a keyword or a shop
    /// address, whose host stands for it) on `date`: "连衣裙-2026-12-13". Characters a file name
    /// cannot hold become "_"; "" for an empty target gives the date alone.
    static QString suggestedName(const QString& target, const QDate& date, const QString& what = {});

    /// Replaces the dialog by `presenter`; an empty presenter brings the real dialog back.
    static void setPresenter(Presenter presenter);
    /// Replaces the chart's dialog by `presenter`; an empty presenter brings the real dialog back.
    static void setChartPresenter(ChartPresenter presenter);

    /// The choice for a name picked in the dialog under `selectedFilter`: an extension that names
    /// one of the formats (.csv, .xlsx, .tsv, .txt, in any case) decides it, else the filter does.
    static SaveChoice choiceFor(const QString& fileName, const QString& selectedFilter);
    /// The same for a chart: ".png" or ".svg" in the name decides, else the filter does.
    static ChartChoice chartChoiceFor(const QString& fileName, const QString& selectedFilter);
};

} // namespace velmora
