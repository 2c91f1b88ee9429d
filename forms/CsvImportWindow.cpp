#include "CsvImportWindow.h"

#include "widgets/Forms.h"
#include "widgets/ScreenReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char objectNames[exchange::fieldCount][16] = {"ColumnAuthor", "ColumnTitle", "ColumnPlace",
                                                    "ColumnPlaceFull", "ColumnNote", "ColumnIsbn"};

} // namespace

CsvImportWindow::CsvImportWindow(const QString &csvPath, QWidget *parent) : QDialog(parent), path_(csvPath)
{
    setObjectName(QStringLiteral("CsvImportWindow"));
    setWindowTitle(QStringLiteral("Импорт из CSV"));
    setFont(look::windowFont());

    auto *fileLabel = new QLabel(QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(QFileInfo(csvPath).absoluteFilePath())), this);
    fileLabel->setWordWrap(true);
    fileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    EncodingBox = new QComboBox(this);
    EncodingBox->setObjectName(QStringLiteral("EncodingBox"));
    EncodingBox->addItem(csv::encodingName(csv::Encoding::Utf8), int(csv::Encoding::Utf8));
    EncodingBox->addItem(csv::encodingName(csv::Encoding::Windows1251), int(csv::Encoding::Windows1251));
    SeparatorBox = new QComboBox(this);
    SeparatorBox->setObjectName(QStringLiteral("SeparatorBox"));
    for (const char separator : {csv::semicolon, csv::comma, csv::tab})
        SeparatorBox->addItem(csv::separatorName(separator), int(separator));
    HeaderBox = new QCheckBox(QStringLiteral("Первая строка — названия столбцов"), this);
    HeaderBox->setObjectName(QStringLiteral("HeaderBox"));

    auto *found = new QHBoxLayout;
    auto *encodingLabel = new QLabel(QStringLiteral("&Кодировка:"), this);
    encodingLabel->setBuddy(EncodingBox);
    auto *separatorLabel = new QLabel(QStringLiteral("&Разделитель:"), this);
    separatorLabel->setBuddy(SeparatorBox);
    found->addWidget(encodingLabel);
    found->addWidget(EncodingBox);
    found->addSpacing(12);
    found->addWidget(separatorLabel);
    found->addWidget(SeparatorBox);
    found->addSpacing(12);
    found->addWidget(HeaderBox);
    found->addStretch(1);

    auto *columns = new QFormLayout;
    for (int field = 0; field < exchange::fieldCount; ++field) {
        auto *box = new QComboBox(this);
        box->setObjectName(QLatin1String(objectNames[field]));
        box->setMinimumContentsLength(24);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        ColumnBoxes[field] = box;
        columns->addRow(exchange::fieldCaption(field) + QLatin1Char(':'), box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { columnChosen(); });
    }

    PreviewGrid = new QTableWidget(this);
    PreviewGrid->setObjectName(QStringLiteral("PreviewGrid"));
    PreviewGrid->setAccessibleName(QStringLiteral("Первые строки файла"));
    PreviewGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tellCurrentRow(PreviewGrid);
    PreviewGrid->setWordWrap(false);
    PreviewGrid->setMinimumHeight(200);

    // How the encoding was chosen, plainly: a wrong guess shows in the
    // letters, and a right one may still have replaced a few bytes.
    EncodingLabel = new QLabel(this);
    EncodingLabel->setObjectName(QStringLiteral("EncodingLabel"));
    EncodingLabel->setWordWrap(true);

    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));
    SummaryLabel->setWordWrap(true);

    RepeatsLabel = new QLabel(this);
    RepeatsLabel->setObjectName(QStringLiteral("RepeatsLabel"));
    RepeatsLabel->setWordWrap(true);
    SkipExistingBox = new QCheckBox(QStringLiteral("&Не добавлять книги, которые уже есть"), this);
    SkipExistingBox->setObjectName(QStringLiteral("SkipExistingBox"));
    SkipExistingBox->setChecked(true);

    auto *buttons = new QDialogButtonBox(this);
    ImportButton = buttons->addButton(QStringLiteral("&Добавить в каталог"), QDialogButtonBox::AcceptRole);
    ImportButton->setObjectName(QStringLiteral("ImportButton"));
    CancelButton = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // No default button: Enter in the preview or on a choice adds nothing
    // (keyPressEvent), it presses only the focused button.
    for (QPushButton *button : {ImportButton, CancelButton})
        button->setAutoDefault(false);
    for (QComboBox *box : findChildren<QComboBox *>())
        tellChosenItem(box);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fileLabel);
    layout->addLayout(found);
    layout->addWidget(EncodingLabel);
    layout->addWidget(new QLabel(QStringLiteral("Откуда брать поля книги:"), this));
    layout->addLayout(columns);
    layout->addWidget(new QLabel(QStringLiteral("Первые строки файла:"), this));
    layout->addWidget(PreviewGrid, 1);
    layout->addWidget(SummaryLabel);
    layout->addWidget(RepeatsLabel);
    layout->addWidget(SkipExistingBox);
    layout->addWidget(buttons);
    resize(760, 560);

    table_ = exchange::readCsv(path_);
    EncodingBox->setCurrentIndex(EncodingBox->findData(int(table_.encoding)));
    SeparatorBox->setCurrentIndex(SeparatorBox->findData(int(table_.separator)));
    mapping_ = exchange::guessMapping(table_);
    showTable();

    onEvent(EncodingBox, &QComboBox::currentIndexChanged, this, [this] { reread(); });
    onEvent(SeparatorBox, &QComboBox::currentIndexChanged, this, [this] { reread(); });
    onEvent(HeaderBox, &QCheckBox::toggled, this, [this] { guessColumns(); });
}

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
    options.encoding = csv::Encoding(EncodingBox->currentData().toInt());
    options.separator = char(SeparatorBox->currentData().toInt());
    try {
        table_ = exchange::readCsv(path_, options);
    } catch (...) {
        // The file as it was read before stays shown, with the choices that read it.
        filling_ = true;
        EncodingBox->setCurrentIndex(EncodingBox->findData(int(table_.encoding)));
        SeparatorBox->setCurrentIndex(SeparatorBox->findData(int(table_.separator)));
        filling_ = false;
        throw;
    }
    mapping_ = exchange::guessMapping(table_);
    showTable();
}

void CsvImportWindow::guessColumns()
{
    if (filling_)
        return;
    mapping_ = exchange::guessMapping(table_, HeaderBox->isChecked());
    showTable();
}

void CsvImportWindow::showTable()
{
    filling_ = true;
    HeaderBox->setChecked(mapping_.header);
    QStringList names;
    const QStringList header = mapping_.header ? table_.record(0) : QStringList();
    for (int column = 0; column < table_.columnCount; ++column) {
        const QString name = column < header.size() && !header[column].isEmpty() ? header[column]
                                                                                 : QStringLiteral("Столбец %1").arg(column + 1);
        names << name;
    }
    for (int field = 0; field < exchange::fieldCount; ++field) {
        QComboBox *box = ColumnBoxes[field];
        box->clear();
        box->addItem(QStringLiteral("— не брать —"), -1);
        for (int column = 0; column < names.size(); ++column)
            box->addItem(QStringLiteral("%1: %2").arg(column + 1).arg(names[column].left(60)), column);
        box->setCurrentIndex(std::max(0, box->findData(mapping_.column[field])));
    }

    const std::size_t first = mapping_.header ? 1 : 0;
    const std::size_t records = table_.recordCount - std::min(first, table_.recordCount);
    const std::size_t rows = std::min<std::size_t>(previewRows, records);
    PreviewGrid->clear();
    PreviewGrid->setColumnCount(table_.columnCount);
    PreviewGrid->setRowCount(int(rows));
    PreviewGrid->setHorizontalHeaderLabels(names);
    const std::vector<int> &replaced = table_.replacedRows;
    for (std::size_t r = 0; r < rows; ++r) {
        const QStringList record = table_.record(first + r);
        const int row = int(first + r + 1);
        // A row whose bytes were not all UTF-8 is marked where it is numbered.
        const bool marked = std::binary_search(replaced.cbegin(), replaced.cend(), row);
        auto *number = new QTableWidgetItem(marked ? QStringLiteral("%1 \uFFFD").arg(row) : QString::number(row));
        if (marked)
            number->setToolTip(QStringLiteral("В строке есть байты не в UTF-8, они заменены знаком «\uFFFD»"));
        PreviewGrid->setVerticalHeaderItem(int(r), number);
        for (int c = 0; c < record.size(); ++c)
            PreviewGrid->setItem(int(r), c, new QTableWidgetItem(record[c].left(200)));
    }
    PreviewGrid->resizeColumnsToContents();
    for (int c = 0; c < PreviewGrid->columnCount(); ++c)
        PreviewGrid->setColumnWidth(c, std::min(PreviewGrid->columnWidth(c), 240));

    EncodingLabel->setText(QStringLiteral("Кодировка: %1.").arg(exchange::encodingWords(table_)));
    SummaryLabel->setText(QStringLiteral("Кодировка %1, разделитель %2; строк с книгами в файле: %3.")
                              .arg(csv::encodingName(table_.encoding), csv::separatorName(table_.separator))
                              .arg(records));
    filling_ = false;
    columnChosen();
}

void CsvImportWindow::columnChosen()
{
    if (filling_)
        return;
    for (int field = 0; field < exchange::fieldCount; ++field)
        mapping_.column[field] = ColumnBoxes[field]->currentData().toInt();
    const bool ready = mapping_.column[exchange::Author] >= 0 && mapping_.column[exchange::Title] >= 0;
    ImportButton->setEnabled(ready);
    ImportButton->setToolTip(ready ? QString() : QStringLiteral("Выберите столбцы автора и названия"));
    countRepeats();
}

void CsvImportWindow::setCatalogue(const QString &cataloguePath)
{
    cataloguePath_ = cataloguePath;
    countRepeats();
}

bool CsvImportWindow::addExisting() const
{
    return !SkipExistingBox->isChecked();
}

// Run on every change of the columns, outside the handler guard: a catalogue
// that cannot be read is said here, not raised.
void CsvImportWindow::countRepeats()
{
    const bool ready = mapping_.column[exchange::Author] >= 0 && mapping_.column[exchange::Title] >= 0;
    QString text;
    if (!cataloguePath_.isEmpty() && ready) {
        try {
            const exchange::RepeatCounts counts =
                exchange::countRepeats(cataloguePath_, exchange::planImport(table_, mapping_));
            text = counts.inCatalogue == 0 && counts.inFile == 0
                ? QStringLiteral("Книг, которые уже есть в каталоге, в файле нет.")
                : QStringLiteral("Уже есть в каталоге: %1; повторяют строку файла выше: %2.")
                      .arg(counts.inCatalogue)
                      .arg(counts.inFile);
        } catch (const Exception &failure) {
            text = QStringLiteral("Не удалось проверить, какие книги уже есть: %1").arg(failure.Message());
        }
    }
    RepeatsLabel->setText(text);
    // Heard with the check box it decides: a label that names nothing is
    // never read by a screen reader.
    SkipExistingBox->setAccessibleDescription(text);
}
