#include "CsvImportWindow.h"
#include "ui_CsvImportWindow.h"

#include "Runner.h"
#include "CsvEncoding.h"
#include "widgets/Forms.h"
#include "widgets/ScreenReader.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>

namespace {

const char objectNames[exchange::choosableFieldCount][16] = {"columnAuthor", "columnTitle", "columnPlace",
                                                    "columnPlaceFull", "columnNote", "columnIsbn"};

} // namespace

std::optional<exchange::CsvTable> CsvImportWindow::read(QWidget *parent, const QString &csvPath,
                                                       exchange::ReadOptions options)
{
    const runner::Job job{QStringLiteral("Файл читается…"), 0, runner::Writes::Nothing, {},
                          [](qint64 done, qint64 total) {
                              return QStringLiteral("Файл читается…\nПрочитано: %1 %.")
                                  .arg(total > 0 ? done * 100 / total : 0);
                          }};
    try {
        return runner::run<exchange::CsvTable>(parent, job, [&options, &csvPath](runner::Work &work) {
            options.progress = work.progress();
            return exchange::readCsv(csvPath, options);
        });
    } catch (const exchange::Cancelled &) {
        return std::nullopt;
    }
}

CsvImportWindow::CsvImportWindow(const QString &csvPath, QWidget *parent, Reading reading)
    : QDialog(parent), ui(std::make_unique<Ui::CsvImportWindowDesign>()), path_(csvPath)
{
    if (reading == Reading::InWindow && QFileInfo(csvPath).size() > readAtOnceBytes) {
        setUp();
        readInWindow();
        return;
    }
    table_ = exchange::readCsv(csvPath);
    setUp();
    fill();
}

CsvImportWindow::CsvImportWindow(const QString &csvPath, exchange::CsvTable table, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::CsvImportWindowDesign>()), path_(csvPath), table_(std::move(table))
{
    setUp();
    fill();
}

// The controls, before the file is shown.
void CsvImportWindow::setUp()
{
    ui->setupUi(this);
    setFont(look::windowFont());
    ui->fileLabel->setText(
        QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(QFileInfo(path_).absoluteFilePath())));
    fillChoices();
    addColumnBoxes();
    tellCurrentRow(ui->previewGrid);
    for (QComboBox *box : findChildren<QComboBox *>())
        tellChosenItem(box);
}

// The file as read: the choices that read it, the columns guessed, the first rows.
void CsvImportWindow::fill()
{
    ui->encodingBox->setCurrentIndex(ui->encodingBox->findData(int(table_.encoding)));
    ui->separatorBox->setCurrentIndex(ui->separatorBox->findData(int(table_.separator)));
    mapping_ = exchange::guessMapping(table_);
    showTable();
    connectChoices();
    ui->encodingBox->setFocus();
}

// The file read on the runner, the window open meanwhile: only "Отмена" can
// be pressed until the preview is filled.
void CsvImportWindow::readInWindow()
{
    reading_ = new QObject(this);
    // Nothing is chosen yet: the file says how it is read.
    ui->encodingBox->setCurrentIndex(-1);
    ui->separatorBox->setCurrentIndex(-1);
    setReadingShown(true);
    showReading(0, 0);
    struct Read
    {
        std::optional<exchange::CsvTable> table;
        std::exception_ptr failure; // brought to the window, which closes before it is shown
    };
    const runner::Job job{QStringLiteral("Файл читается…"), 0, runner::Writes::Nothing, QStringLiteral("Чтение файла CSV")};
    runner::start<Read>(
        reading_, job,
        [path = path_](runner::Work &work) {
            Read read;
            exchange::ReadOptions options;
            options.progress = work.progress();
            try {
                read.table = exchange::readCsv(path, options);
            } catch (...) {
                read.failure = std::current_exception();
            }
            return read;
        },
        [this](Read read) {
            reading_->deleteLater(); // its job ends as this returns
            reading_ = nullptr;
            setReadingShown(false);
            if (read.failure) {
                reject();
                std::rethrow_exception(read.failure); // shown by the guard this is entered through
            }
            table_ = std::move(*read.table);
            fill();
            tellResult(this, ui->summaryLabel->text());
        },
        [this](qint64 done, qint64 total) { showReading(done, total); });
}

// What is read: the bar and the line under the preview move once a second (a
// screen reader asks back about each move), and are said every five.
void CsvImportWindow::showReading(qint64 done, qint64 total)
{
    if (sinceShown_.isValid() && sinceShown_.elapsed() < 1000)
        return;
    sinceShown_.start();
    const int percent = total > 0 ? int(std::min(done, total) * 100 / total) : 0;
    const QString read = QStringLiteral("Прочитано: %1 %.").arg(percent);
    ui->readingBar->setValue(total > 0 ? int(std::min(done, total) * 1000 / total) : 0);
    ui->readingBar->setAccessibleDescription(read);
    ui->summaryLabel->setText(QStringLiteral("Файл читается… %1").arg(read));
    if (!sinceSaid_.isValid()) {
        sinceSaid_.start();
    } else if (sinceSaid_.elapsed() >= 5000) {
        sinceSaid_.start();
        tellResult(this, read);
    }
}

// While the file is read nothing but "Отмена" takes input, and it has the focus.
void CsvImportWindow::setReadingShown(bool shown)
{
    ui->readingBar->setVisible(shown);
    for (QWidget *control : std::initializer_list<QWidget *>{ui->encodingBox, ui->separatorBox, ui->headerCheck,
                                                            ui->previewGrid, ui->skipExistingCheck, ui->importButton})
        control->setEnabled(!shown);
    for (QComboBox *box : columnBoxes_)
        box->setEnabled(!shown);
    if (shown)
        ui->cancelButton->setFocus();
}

// "Отмена", Escape or closing: a reading still going is stopped and waited for.
void CsvImportWindow::reject()
{
    delete reading_;
    reading_ = nullptr;
    QDialog::reject();
}

CsvImportWindow::~CsvImportWindow() = default;

// The encodings and separators the file can be read with.
void CsvImportWindow::fillChoices()
{
    for (const csv::Encoding encoding : csv::allEncodings())
        ui->encodingBox->addItem(csv::encodingName(encoding), int(encoding));
    for (const char separator : {csv::semicolon, csv::comma, csv::tab})
        ui->separatorBox->addItem(csv::separatorName(separator), int(separator));
}

// A row for each of the book's fields, captioned as the field is everywhere,
// in the tab order after the header check box.
void CsvImportWindow::addColumnBoxes()
{
    QWidget *previous = ui->headerCheck;
    for (int field = 0; field < exchange::choosableFieldCount; ++field) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(objectNames[field]));
        box->setMinimumContentsLength(24);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        columnBoxes_[field] = box;
        ui->columnsForm->addRow(exchange::fieldCaption(field) + QLatin1Char(':'), box);
        setTabOrder(previous, box);
        previous = box;
        connect(box, &QComboBox::currentIndexChanged, this, [this] { columnChosen(); });
    }
}

// Connected once the file is shown: filling the boxes is no choice.
void CsvImportWindow::connectChoices()
{
    onEvent(ui->encodingBox, &QComboBox::currentIndexChanged, this, [this] { reread(); });
    onEvent(ui->separatorBox, &QComboBox::currentIndexChanged, this, [this] { reread(); });
    onEvent(ui->headerCheck, &QCheckBox::toggled, this, [this] { guessColumns(); });
    connect(ui->longFieldsCheck, &QCheckBox::toggled, this, [this] { enableImport(); });
}

// No default button: Enter in the preview or on a choice adds nothing, it
// presses only the focused button.
void CsvImportWindow::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
        button->click();
}

// Another encoding or separator: the file is read again and its columns guessed anew.
void CsvImportWindow::reread()
{
    if (filling_)
        return;
    exchange::ReadOptions options;
    options.encoding = csv::Encoding(ui->encodingBox->currentData().toInt());
    options.separator = char(ui->separatorBox->currentData().toInt());
    try {
        std::optional<exchange::CsvTable> table = read(this, path_, options);
        if (!table)
            throw exchange::Cancelled();
        table_ = std::move(*table);
    } catch (...) {
        // The file as it was read before stays shown, with the choices that read it.
        filling_ = true;
        ui->encodingBox->setCurrentIndex(ui->encodingBox->findData(int(table_.encoding)));
        ui->separatorBox->setCurrentIndex(ui->separatorBox->findData(int(table_.separator)));
        filling_ = false;
        try {
            throw;
        } catch (const exchange::Cancelled &) {
            return; // stopped: nothing to say
        }
    }
    mapping_ = exchange::guessMapping(table_);
    showTable();
}

void CsvImportWindow::guessColumns()
{
    if (filling_)
        return;
    mapping_ = exchange::guessMapping(table_, ui->headerCheck->isChecked());
    showTable();
}

void CsvImportWindow::showTable()
{
    filling_ = true;
    ui->headerCheck->setChecked(mapping_.header);
    QStringList names;
    const QStringList header = mapping_.header ? table_.record(0) : QStringList();
    for (int column = 0; column < table_.columnCount; ++column) {
        const QString name = column < header.size() && !header[column].isEmpty() ? header[column]
                                                                                 : QStringLiteral("Столбец %1").arg(column + 1);
        names << name;
    }
    for (int field = 0; field < exchange::choosableFieldCount; ++field) {
        QComboBox *box = columnBoxes_[field];
        box->clear();
        box->addItem(QStringLiteral("— не брать —"), -1);
        for (int column = 0; column < names.size(); ++column)
            box->addItem(QStringLiteral("%1: %2").arg(column + 1).arg(names[column].left(60)), column);
        box->setCurrentIndex(std::max(0, box->findData(mapping_.column[field])));
    }

    const std::size_t first = mapping_.header ? 1 : 0;
    const std::size_t records = table_.recordCount - std::min(first, table_.recordCount);
    const std::size_t rows = std::min<std::size_t>(previewRows, records);
    ui->previewGrid->clear();
    ui->previewGrid->setColumnCount(table_.columnCount);
    ui->previewGrid->setRowCount(int(rows));
    ui->previewGrid->setHorizontalHeaderLabels(names);
    const std::vector<int> &replaced = table_.replacedRows;
    for (std::size_t r = 0; r < rows; ++r) {
        const QStringList record = table_.record(first + r);
        const int row = int(first + r + 1);
        // A row whose bytes were not all UTF-8 is marked where it is numbered.
        const bool marked = std::binary_search(replaced.cbegin(), replaced.cend(), row);
        auto *number = new QTableWidgetItem(marked ? QStringLiteral("%1 \uFFFD").arg(row) : QString::number(row));
        if (marked)
            number->setToolTip(QStringLiteral("В строке есть байты не в UTF-8, они заменены знаком «\uFFFD»"));
        ui->previewGrid->setVerticalHeaderItem(int(r), number);
        for (int c = 0; c < record.size(); ++c)
            ui->previewGrid->setItem(int(r), c, new QTableWidgetItem(record[c].left(200)));
    }
    ui->previewGrid->resizeColumnsToContents();
    for (int c = 0; c < ui->previewGrid->columnCount(); ++c)
        ui->previewGrid->setColumnWidth(c, std::min(ui->previewGrid->columnWidth(c), 240));

    // How the encoding was chosen, plainly: a wrong guess shows in the
    // letters, and a right one may still have replaced a few bytes.
    QString encoding = QStringLiteral("Кодировка: %1.").arg(exchange::encodingWords(table_));
    if (!table_.encodingSample.isEmpty())
        encoding += QStringLiteral(" Так читается первая строка с русскими буквами: «%1».").arg(table_.encodingSample);
    ui->encodingLabel->setText(encoding);
    ui->summaryLabel->setText(QStringLiteral("Кодировка %1, разделитель %2; строк с книгами в файле: %3.")
                                  .arg(csv::encodingName(table_.encoding), csv::separatorName(table_.separator))
                                  .arg(records));
    showLongFields();
    filling_ = false;
    columnChosen();
}

void CsvImportWindow::columnChosen()
{
    if (filling_)
        return;
    for (int field = 0; field < exchange::choosableFieldCount; ++field)
        mapping_.column[field] = columnBoxes_[field]->currentData().toInt();
    enableImport();
    countRepeats();
}

// Fields in quotes that may have swallowed rows: named, and the books go in
// only once the user says the field is meant so.
void CsvImportWindow::showLongFields()
{
    const bool any = table_.longFieldCount > 0;
    const QString text = any ? QStringLiteral("Внимание: возможно, в файле лишняя кавычка и строки таблицы "
                                              "попали в одно поле — %1.")
                                   .arg(exchange::longFieldsWords(table_))
                             : QString();
    ui->longFieldsLabel->setText(text);
    ui->longFieldsLabel->setVisible(any);
    ui->longFieldsCheck->setVisible(any);
    ui->longFieldsCheck->setChecked(false);
    ui->longFieldsCheck->setAccessibleDescription(text);
}

void CsvImportWindow::enableImport()
{
    const bool ready = mapping_.column[exchange::Author] >= 0 && mapping_.column[exchange::Title] >= 0;
    const bool confirmed = table_.longFieldCount == 0 || ui->longFieldsCheck->isChecked();
    ui->importButton->setEnabled(ready && confirmed);
    ui->importButton->setToolTip(!ready      ? QStringLiteral("Выберите столбцы автора и названия")
                                 : !confirmed ? QStringLiteral("Проверьте поля в кавычках, названные выше, и отметьте "
                                                               "«Это одно поле, так и задумано»")
                                              : QString());
}

void CsvImportWindow::setCatalogue(const QString &cataloguePath)
{
    cataloguePath_ = cataloguePath;
    countRepeats();
}

bool CsvImportWindow::addExisting() const
{
    return !ui->skipExistingCheck->isChecked();
}

// Run on every change of the columns, outside the handler guard: a catalogue
// that cannot be read is said here, not raised.
void CsvImportWindow::countRepeats()
{
    if (reading())
        return; // counted once the file is read
    const bool ready = mapping_.column[exchange::Author] >= 0 && mapping_.column[exchange::Title] >= 0;
    QString text;
    if (!cataloguePath_.isEmpty() && ready) {
        try {
            const runner::Job job{QStringLiteral("Книги файла сверяются с каталогом…")};
            const auto counts = runner::run<exchange::RepeatCounts>(this, job, [this](runner::Work &work) {
                return exchange::countRepeats(cataloguePath_, exchange::planImport(table_, mapping_, work.keepGoing()),
                                              work.keepGoing());
            });
            text = counts.inCatalogue == 0 && counts.inFile == 0
                ? QStringLiteral("Книг, которые уже есть в каталоге, в файле нет.")
                : QStringLiteral("Уже есть в каталоге: %1; во всех столбцах такие же, как строка выше: %2.")
                      .arg(counts.inCatalogue)
                      .arg(counts.inFile);
        } catch (const EAbort &) {
            text = QStringLiteral("Проверка, какие книги уже есть в каталоге, прервана; они будут пропущены при "
                                  "импорте, если не снята отметка ниже.");
        } catch (const Exception &failure) {
            text = QStringLiteral("Не удалось проверить, какие книги уже есть: %1").arg(failure.Message());
        }
    }
    ui->repeatsLabel->setText(text);
    // Heard with the check box it decides: a label that names nothing is
    // never read by a screen reader.
    ui->skipExistingCheck->setAccessibleDescription(text);
}
