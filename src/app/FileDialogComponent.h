#pragma once

#include "history/historyChart.h"
#include "output/saveRows.h"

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

    using QObject::QObject;

    /// Asks for the file to save to, modal over `parent`; nothing when cancelled. UI thread only.
    std::optional<SaveChoice> askSavePath(QWidget* parent) const;

    /// Asks for the file to save a chart to, as PNG or SVG, modal over `parent`; nothing when
    /// cancelled. UI thread only.
    std::optional<ChartChoice> askChartPath(QWidget* parent) const;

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
