#include "../output/xlsxReader.h"
#include "AppFixture.h"
#include "app/ControlOperations.h"
#include "app/FileDialogComponent.h"
#include "app/windowSettings.h"
#include "http/CancelToken.h"
#include "suites.h"

#include <QApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

Q_DECLARE_METATYPE(velmora::FileFormat)

namespace velmora::test {

namespace {

// Cells with what each format must take care of: Chinese text, a comma and quotes (CSV), a tab
// (TSV), whole numbers next to a sales figure that is not one (Excel), and characters code page
// 936 lacks (every format).
const std::vector<std::vector<std::string>> kCells = {
    {"1", "http://item.localhost/item.htm?id=11", "连衣裙, \"新款\"", "小店", "35"},
    {"2", "http://item.localhost/item.htm?id=12", "T恤\t夏季 한정판🔥", "旺旺二号🌸", "1.2万"},
};

const std::vector<std::string> kHeader = {"序号", "宝贝链接", "宝贝名称", "卖家旺旺", "月销量"};

/// Fills the table the way a collector does, through the operations on the controls.
void fillTable(const Shell& shell) {
    ControlOperations operations(shell.window->bridge());
    for (const auto& cells : kCells) {
        const int row = operations.appendRow(gbk(cells[0]));
        for (int column = 1; column < 5; ++column) {
            operations.setCell(row, column, gbk(cells[column]));
        }
    }
}

void clickSave(const Shell& shell) {
    QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList entriesOf(const QString& directory) {
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString savedLine(const QString& path, int rows) {
    return QStringLiteral("===>>>保存数据：%1 共计：%2 条").arg(path).arg(rows);
}

/// Does in the open save dialog what a user does: goes to `folder`, picks `filter`, types `name`
/// into the name field and presses Save. Returns what went wrong, or an empty text.
QString saveAs(QFileDialog* dialog, const QString& folder, const QString& filter, const QString& name) {
    dialog->setDirectory(folder);
    dialog->selectNameFilter(filter);
    // Typed, not given through selectFile(): selectFile() leaves the name field alone while the
    // field has the keyboard focus, which the open dialog gives it as soon as its window becomes
    // active, so whether the name arrived would depend on when the activation was delivered.
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (nameField == nullptr || buttons == nullptr || buttons->button(QDialogButtonBox::Save) == nullptr) {
        dialog->reject();
        return QStringLiteral("the dialog has no name field or no Save button");
    }
    nameField->clear();
    QTest::keyClicks(nameField, name);
    buttons->button(QDialogButtonBox::Save)->click();
    // A dialog that did not take the name stays open; closing it turns a hang into a failure.
    if (dialog->isVisible()) {
        const QString typed = nameField->text();
        dialog->reject();
        return QStringLiteral("the dialog stayed open with \"%1\" in its name field").arg(typed);
    }
    return {};
}

/// Calls `answer` with the file dialog once it is up, as a user would answer it; `answerer` polls for it.
void answerFileDialogWhenUp(QTimer& answerer, std::function<void(QFileDialog*)> answer) {
    answerer.setInterval(10);
    QObject::connect(&answerer, &QTimer::timeout, [&answerer, answer = std::move(answer)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        answerer.stop();
        answer(dialog);
    });
    answerer.start();
}

} // namespace

class SaveActionTest : public QObject {
    Q_OBJECT

private slots:
    void savedFileReadsBackAsTheTable_data() {
        QTest::addColumn<FileFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CSV in UTF-8 with a byte-order mark")
            << FileFormat::Csv << "rows.csv"
            << QByteArray("\xEF\xBB\xBF"
                          "序号,宝贝链接,宝贝名称,卖家旺旺,月销量\r\n"
                          "1,http://item.localhost/item.htm?id=11,\"连衣裙, \"\"新款\"\"\",小店,35\r\n"
                          "2,http://item.localhost/item.htm?id=12,T恤\t夏季 한정판🔥,旺旺二号🌸,1.2万\r\n");
        QTest::newRow("tab-separated text, tabs in cells escaped")
            << FileFormat::Tsv << "rows.tsv"
            << QByteArray("序号\t宝贝链接\t宝贝名称\t卖家旺旺\t月销量\n"
                          "1\thttp://item.localhost/item.htm?id=11\t连衣裙, \"新款\"\t小店\t35\n"
                          "2\thttp://item.localhost/item.htm?id=12\tT恤\\t夏季 한정판🔥\t旺旺二号🌸\t1.2万\n");
        QTest::newRow("Excel workbook") << FileFormat::Xlsx << "rows.xlsx" << QByteArray();
    }

    void savedFileReadsBackAsTheTable() {
        QFETCH(FileFormat, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, expected);
        QTemporaryDir directory;
        const QString path = directory.filePath(name);
        Shell shell;
        MessageRecorder messages;
        DialogAnswer dialog(SaveChoice{path, format});
        fillTable(shell);

        clickSave(shell);

        QCOMPARE(dialog.questions, 1);
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(shell.logText().endsWith(savedLine(path, 2) + QStringLiteral("\n")));
        QCOMPARE(entriesOf(directory.path()), QStringList{name});
        if (format != FileFormat::Xlsx) {
            QCOMPARE(readAll(path), expected);
            return;
        }
        QVERIFY(readAll(path).startsWith("PK\x03\x04"));
        const auto sheet = readFirstSheet(path.toStdString());
        QCOMPARE(sheet.size(), kCells.size() + 1);
        for (std::size_t row = 0; row < sheet.size(); ++row) {
            const auto& cells = row == 0 ? kHeader : kCells[row - 1];
            QCOMPARE(sheet[row].size(), cells.size());
            for (std::size_t column = 0; column < cells.size(); ++column) {
                QCOMPARE(sheet[row][column].text, cells[column]);
            }
        }
        QVERIFY(sheet[1][0].number);
        QVERIFY(!sheet[2][4].number);
    }

    void savedFileHoldsTheRowsInTheOrderShownWithTheColumnsShown() {
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("sorted.csv"));
        Shell shell;
        MessageRecorder messages;
        DialogAnswer dialog(SaveChoice{path, FileFormat::Csv});
        fillTable(shell);
        ControlOperations(shell.window->bridge()).setCell(1, 5, gbk("39.90"));
        auto* table = shell.find<QTableView>(QStringLiteral("超级列表框2shop"));
        table->showColumn(5);
        QHeaderView* header = table->horizontalHeader();
        for (int click = 0; click < 2; ++click) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionPosition(0) + 5, 5));
        }

        clickSave(shell);

        QCOMPARE(
            readAll(path),
            QByteArray("\xEF\xBB\xBF序号,宝贝链接,宝贝名称,卖家旺旺,月销量,价格\r\n"
                       "2,http://item.localhost/item.htm?id=12,T恤\t夏季 한정판🔥,旺旺二号🌸,1.2万,39.90\r\n"
                       "1,http://item.localhost/item.htm?id=11,\"连衣裙, \"\"新款\"\"\",小店,35,\r\n"));
    }
    void cancelledDialogWritesNothing() {
        QTemporaryDir directory;
        Shell shell;
        MessageRecorder messages;
        DialogAnswer dialog(std::nullopt);
        fillTable(shell);

        clickSave(shell);

        QCOMPARE(dialog.questions, 1);
        QCOMPARE(entriesOf(directory.path()), QStringList());
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(shell.logText(), QString());
    }

    void failureIsShownAndKeepsTheOldFile_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("readOnlyDirectory");
        QTest::newRow("directory that does not exist") << "missing/rows.csv" << false;
        QTest::newRow("name taken by a directory with files") << "taken/rows.csv" << false;
        QTest::newRow("old file in a read-only directory") << "old/rows.csv" << true;
    }

    void failureIsShownAndKeepsTheOldFile() {
        QFETCH(QString, target);
        QFETCH(bool, readOnlyDirectory);
        if (readOnlyDirectory && ::geteuid() == 0) {
            QSKIP("the superuser writes into read-only directories");
        }
        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        const QString path = directory.filePath(target);
        const QString parent = QFileInfo(path).path();
        const QByteArray old("old contents\n");
        if (target.startsWith(QStringLiteral("taken/"))) {
            QVERIFY(QDir().mkpath(path));
            QVERIFY(writeAll(path + QStringLiteral("/inside.txt"), old));
        } else if (readOnlyDirectory) {
            QVERIFY(QDir().mkpath(parent));
            QVERIFY(writeAll(path, old));
            QVERIFY(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QStringList before = entriesOf(parent);
        Shell shell;
        MessageRecorder messages;
        DialogAnswer dialog(SaveChoice{path, FileFormat::Csv});
        fillTable(shell);

        clickSave(shell);

        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(messages.captions, QStringList{QStringLiteral("信息")});
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(QStringLiteral("保存失败：")), qPrintable(messages.texts[0]));
        // The sentence names the file, so that the user sees which save failed.
        QVERIFY2(messages.texts[0].contains(path), qPrintable(messages.texts[0]));
        QCOMPARE(entriesOf(parent), before);
        if (readOnlyDirectory) {
            QCOMPARE(readAll(path), old);
        } else if (target.startsWith(QStringLiteral("taken/"))) {
            QCOMPARE(readAll(path + QStringLiteral("/inside.txt")), old);
        }
        QCOMPARE(shell.logText(), QString());
    }

    void savingDuringARunSavesTheCompleteRowsSoFar() {
        Flag filled;
        WorkerEntries entries;
        entries.keyword = [&filled](RunSink& sink, const RunSettings&) {
            sink.rowsCleared();
            const auto found = [&sink](const std::string& number, const std::string& cell) {
                ResultRow row;
                row.number = gbk(number);
                row.address = row.title = row.seller = gbk(cell);
                sink.rowFound(row);
            };
            for (const auto& cells : kCells) {
                ResultRow row;
                row.number = gbk(cells[0]);
                row.address = gbk(cells[1]);
                row.title = gbk(cells[2]);
                row.seller = gbk(cells[3]);
                sink.rowFound(row);
                sink.salesKnown(std::stoi(cells[0]), gbk(cells[4]));
            }
            // An item without a sales figure is complete with an empty cell.
            found("3", "c");
            sink.salesKnown(3, Text());
            // The next row's sales lookup is still under way.
            found("4", "w");
            filled.raise();
            // The run goes on until it is stopped.
            currentCancelToken()->waitFor(std::chrono::hours(1));
        };
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("so-far.tsv"));
        Shell shell(entries);
        MessageRecorder messages;
        DialogAnswer dialog(SaveChoice{path, FileFormat::Tsv});
        shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("连衣裙"));
        shell.pressStartStop();
        QTRY_VERIFY_WITH_TIMEOUT(filled.isRaised() && shell.window->rowCount() == 4,
                                 static_cast<int>(kPatience.count() * 1000));
        QCOMPARE(shell.caption(), QStringLiteral("停止"));

        clickSave(shell);

        QCOMPARE(messages.texts, QStringList());
        const QList<QByteArray> lines = readAll(path).split('\n');
        QCOMPARE(lines.size(), 5); // header, three rows, and nothing after the last line end
        QVERIFY(lines[1].startsWith("1\thttp://item.localhost/item.htm?id=11\t"));
        QVERIFY(lines[2].startsWith("2\thttp://item.localhost/item.htm?id=12\t"));
        QCOMPARE(lines[3], QByteArray("3\tc\tc\tc\t"));
        QVERIFY(shell.logText().endsWith(savedLine(path, 3) + QStringLiteral("\n")));
        shell.pressStartStop();
        QVERIFY(shell.runControl->shutdown(kPatience));
    }

    void dialogOffersTheThreeFormats() {
        QTemporaryDir directory;
        QStringList offered;
        QString failure;
        // Answers the dialog as a user would, once it is up.
        QTimer answerer;
        answerFileDialogWhenUp(answerer, [&](QFileDialog* dialog) {
            offered = dialog->nameFilters();
            failure =
                saveAs(dialog, directory.path(), FileDialogComponent::kXlsxFilter, QStringLiteral("book"));
        });
        FileDialogComponent component;

        const std::optional<SaveChoice> choice = component.askSavePath(nullptr);

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(offered,
                 (QStringList{QStringLiteral("CSV (UTF-8) (*.csv)"), QStringLiteral("Excel (*.xlsx)"),
                              QStringLiteral("Tab-separated text (*.tsv *.txt)")}));
        QVERIFY(choice.has_value());
        QCOMPARE(choice->path, directory.filePath(QStringLiteral("book.xlsx")));
        QCOMPARE(choice->format, FileFormat::Xlsx);
    }

    void bareNameIsAskedAboutUnderItsFinalName_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("saved");
        QTest::newRow("CSV") << FileDialogComponent::kCsvFilter << "rows.csv"
                             << "rows.csv";
        QTest::newRow("Excel") << FileDialogComponent::kXlsxFilter << "rows.xlsx"
                               << "rows.xlsx";
        QTest::newRow("tab-separated") << FileDialogComponent::kTsvFilter << "rows.tsv"
                                       << "rows.tsv";
        QTest::newRow("another format's file is no question")
            << FileDialogComponent::kXlsxFilter << "rows.csv"
            << "rows.xlsx";
    }

    void bareNameIsAskedAboutUnderItsFinalName() {
        QFETCH(QString, filter);
        QFETCH(QString, existing);
        QFETCH(QString, saved);
        QTemporaryDir directory;
        QVERIFY(writeAll(directory.filePath(existing), "old contents\n"));
        QStringList questions;
        QString failure;
        // Answers the dialog as a user would, typing a name without an extension, and then says
        // yes to every question about replacing a file.
        QTimer questionAnswerer;
        questionAnswerer.setInterval(10);
        connect(&questionAnswerer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                questions << box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTimer answerer;
        answerFileDialogWhenUp(answerer, [&](QFileDialog* dialog) {
            questionAnswerer.start();
            failure = saveAs(dialog, directory.path(), filter, QStringLiteral("rows"));
        });
        FileDialogComponent component;

        const std::optional<SaveChoice> choice = component.askSavePath(nullptr);

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(choice.has_value());
        QCOMPARE(choice->path, directory.filePath(saved));
        if (existing == saved) {
            QCOMPARE(questions.size(), 1);
            QVERIFY2(questions[0].contains(saved), qPrintable(questions[0]));
        } else {
            QCOMPARE(questions, QStringList());
        }
    }

    void saveDialogStartsInTheLastFolderWithTheKeywordAndTheDate() {
        const QTemporaryDir first;
        const QTemporaryDir second;
        setLastSaveFolder(first.path());
        Shell shell;
        shell.find<QLineEdit>(QStringLiteral("编辑框_关键字"))->setText(QStringLiteral("连衣裙 夏"));
        QString folder;
        QString suggested;
        QString failure;
        QTimer answerer;
        answerFileDialogWhenUp(answerer, [&](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            suggested = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            // Another folder chosen, the suggested name taken as it stands.
            dialog->setDirectory(second.path());
            auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QTest::keyClick(nameField, Qt::Key_Return);
            if (dialog->isVisible()) {
                failure = QStringLiteral("the dialog stayed open with \"%1\"").arg(nameField->text());
                dialog->reject();
            }
        });

        QTest::mouseClick(shell.find<QPushButton>(QStringLiteral("按钮1")), Qt::LeftButton);

        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(QFile::exists(second.filePath(suggested + QStringLiteral(".csv"))));
        QCOMPARE(folder, first.path());
        QCOMPARE(suggested, QStringLiteral("连衣裙 夏-") + QDate::currentDate().toString(Qt::ISODate));
        // The next dialog starts where this one saved.
        QCOMPARE(lastSaveFolder(), second.path());
        QCOMPARE(FileDialogComponent::startFolder(), second.path());
    }

    void aFolderThatIsGoneGivesWayToDocumentsOrHome() {
        QString gone;
        {
            const QTemporaryDir folder;
            gone = folder.path();
        }
        setLastSaveFolder(gone);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(FileDialogComponent::startFolder(),
                 QFileInfo(documents).isDir() ? documents : QDir::homePath());
    }

    void suggestedNameIsTheTargetAndTheDate_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("name");
        QTest::newRow("keyword") << "连衣裙"
                                 << ""
                                 << "连衣裙-2026-12-13";
        QTest::newRow("shop address: its host") << "https://shop1.market.localhost:8123/search.htm?x=1"
                                                << ""
                                                << "shop1.market.localhost-2026-12-13";
        QTest::newRow("what is saved") << "连衣裙"
                                       << "图表"
                                       << "连衣裙-图表-2026-12-13";
        QTest::newRow("characters no file name holds") << " a/b:c*?<d> "
                                                       << ""
                                                       << "a_b_c_d_-2026-12-13";
        QTest::newRow("nothing typed") << ""
                                       << ""
                                       << "2026-12-13";
    }

    void suggestedNameIsTheTargetAndTheDate() {
        QFETCH(QString, target);
        QFETCH(QString, what);
        QFETCH(QString, name);
        QCOMPARE(FileDialogComponent::suggestedName(target, QDate(2026, 12, 13), what), name);
    }

    void extensionDecidesTheFormatElseTheFilter_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<FileFormat>("format");
        const QString csv = FileDialogComponent::kCsvFilter;
        const QString xlsx = FileDialogComponent::kXlsxFilter;
        const QString tsv = FileDialogComponent::kTsvFilter;
        QTest::newRow("Excel name under the CSV filter") << "/d/dresses.xlsx" << csv << FileFormat::Xlsx;
        QTest::newRow("CSV name under the Excel filter") << "/d/rows.csv" << xlsx << FileFormat::Csv;
        QTest::newRow("TSV name under the CSV filter") << "/d/rows.tsv" << csv << FileFormat::Tsv;
        QTest::newRow(".txt under the Excel filter") << "/d/rows.txt" << xlsx << FileFormat::Tsv;
        QTest::newRow("extension in capitals") << "/d/ROWS.XLSX" << tsv << FileFormat::Xlsx;
        QTest::newRow("CSV name under its own filter") << "/d/rows.csv" << csv << FileFormat::Csv;
        QTest::newRow("another extension: the filter decides") << "/d/rows.bak" << xlsx << FileFormat::Xlsx;
        QTest::newRow("dot in a directory name only") << "/d.csv/rows" << tsv << FileFormat::Tsv;
        QTest::newRow("Chinese name") << "/d/数据.xlsx" << csv << FileFormat::Xlsx;
    }

    void extensionDecidesTheFormatElseTheFilter() {
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(FileFormat, format);
        const SaveChoice choice = FileDialogComponent::choiceFor(fileName, filter);
        QCOMPARE(choice.path, fileName);
        QCOMPARE(choice.format, format);
    }
};

std::unique_ptr<QObject> makeSaveActionTest() {
    return std::make_unique<SaveActionTest>();
}

} // namespace velmora::test

#include "SaveActionTest.moc"
