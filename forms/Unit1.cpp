#include "Unit1.h"
#include "CoverPane.h"
#include "CoverView.h"

#include "Book.h"

#include "BookExchange.h"
#include "RecordsInSync.h"
#include "RowIdentity.h"
#include "SyncedFolder.h"
#include "CatalogueMove.h"
#include "CatalogueReview.h"
#include "BookLending.h"
#include "ForeignExchange.h"
#include "BookViews.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "RestoreWindow.h"
#include "Runner.h"
#include "ScanWindow.h"
#include "widgets/ScreenReader.h"

#include "Backup.h"
#include "CatalogueConnection.h"
#include "CatalogueDoor.h"

#include "CatalogueStatements.h"
#include "Isbn.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QThread>
#include <QToolButton>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : TForm(parent)
{
    buildWindow();
    connectHandlers();
}

void TForm1::connectHandlers()
{
    onEvent(ActionBackup, &QAction::triggered, this, [this] { ActionBackupClick(ActionBackup); });
    onEvent(ActionRestore, &QAction::triggered, this, [this] { ActionRestoreClick(ActionRestore); });
    onEvent(ActionScan, &QAction::triggered, this, [this] { ActionScanClick(ActionScan); });
    onEvent(N4, &QAction::triggered, this, [this] { N4Click(N4); });
    onEvent(N6, &QAction::triggered, this, [this] { N6Click(N6); });
    onEvent(N7, &QAction::triggered, this, [this] { N7Click(N7); });
    onEvent(N8, &QAction::triggered, this, [this] { N8Click(N8); });
    onEvent(N9, &QAction::triggered, this, [this] { N9Click(N9); });
    onEvent(N10, &QAction::triggered, this, [this] { N10Click(N10); });
    onEvent(Action1, &QAction::triggered, this, [this] {
        Edit1->setFocus(Qt::ShortcutFocusReason);
        Edit1->selectAll();
    });
    onEvent(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(ToolButton1); });
    onEvent(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(ToolButton2); });
    onEvent(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(ToolButton3); });
    onEvent(ToolButton4, &QToolButton::clicked, this, [this] { ToolButton4Click(ToolButton4); });
    onEvent(ToolButton7, &QToolButton::clicked, this, [this] { ToolButton7Click(ToolButton7); });
    onEvent(ToolButton9, &QToolButton::clicked, this, [this] { ToolButton9Click(ToolButton9); });
    Edit1->installEventFilter(this);
    onEvent(DataSource1, &TDataSource::currentChanged, this, [this] { rememberPlace(); });
    new BookExchange(*this); // the "Каталог" entries: CSV, the shelf list
    new ForeignExchange(*this); // and other programs' files: Tellico, Goodreads...
    new CatalogueReview(*this); // repeats, the summary, moving the books found
    Lending = new BookLending(*this);
    Views = new BookViews(*this); // "Вид": the details as columns, the filter, the series
    Covers = new CoverPane(*this, *Views);
    CoverGrid = new CoverView(*this, *Views);
    new CatalogueMove(*this); // moving a catalogue: an old one in, its folder
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        QChar character;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            character = QChar(13);
        else if (!key->text().isEmpty())
            character = key->text().at(0);
        if (!character.isNull())
            guarded([this, &character] { Edit1KeyPress(Edit1, character); });
        return false; // the key still reaches the box
    }
    return TForm::eventFilter(watched, event);
}

// Without a usable catalogue, start-up tells it once: the creation handler,
// the places query and the size reports of the first showing all fail alike.
void TForm1::FormCreate(QObject *)
{
    loadQuietly([this] { N9Click(Form2); });
}

void TForm1::FormResize(QObject *)
{
    loadQuietly([this] { N9Click(this); });
}

void TForm1::loadQuietly(const std::function<void()> &load)
{
    const QString told = toldFailure_;
    try {
        load();
    } catch (const Exception &failure) {
        toldFailure_ = failure.Message();
        if (!told.isEmpty() && failure.Message() == told)
            return;
        throw;
    }
}

// Each reader to its column of the book list, in the list's order.
void TForm1::bindReaders()
{
    TDBEdit *const readers[] = {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5};
    static_assert(std::size(readers) == catalogue::listedFields.size());
    for (std::size_t i = 0; i < std::size(readers); ++i)
        readers[i]->setDataField(catalogue::caption(catalogue::listedFields[i]));
}

void TForm1::unbindReaders()
{
    for (TDBEdit *reader : {DBEdit1, DBEdit2, DBEdit3, DBEdit4, DBEdit5})
        reader->setDataField(QString());
}

BookValues TForm1::shownBook() const
{
    return {DBEdit2->text(), DBEdit3->text(), DBEdit4->text(), DBEdit5->text()};
}

std::optional<BookValues> TForm1::openBook(qint64 key)
{
    ADOQuery1->Close();
    ADOQuery1->SQL->Clear();
    ADOQuery1->SQL->Add(catalogue::oneBookStatement());
    ADOQuery1->Parameters.Add(key);
    ADOQuery1->Open();
    if (ADOQuery1->IsEmpty())
        return std::nullopt;
    const auto text = [this](const QString &field) { return ADOQuery1->FieldByName(field)->AsString(); };

    TADOQuery place;
    place.setConnection(ADOConnection1);
    place.SQL->Add(catalogue::placeNameStatement());
    place.Parameters.Add(ADOQuery1->FieldByName(QStringLiteral("Place"))->AsString().toLongLong());
    place.Open();
    const QString placeName = place.IsEmpty() ? QString() : place.Fields(0)->AsString();
    return BookValues{text(QStringLiteral("Avtor")), text(QStringLiteral("Name")), placeName,
                      text(QStringLiteral("Des"))};
}

void TForm1::showAfterRebuild(const QString &message, bool keepSearch)
{
    try {
        rebuildWith(keepSearch ? searchedFor_ : std::nullopt);
    } catch (...) {
        ShowMessage(message);
        throw;
    }
    ShowMessage(message);
}

QStringList describeBook(const BookValues &book)
{
    using enum catalogue::BookField;
    return {catalogue::confirmationLine(Author, book.author), catalogue::confirmationLine(Title, book.title),
            catalogue::confirmationLine(Place, book.place), catalogue::confirmationLine(Note, book.note)};
}

void TForm1::applyColumnLayout()
{
    if (DBGrid1->FieldCount() < 5)
        return;
    // Beside the cover pane, the list's own width (the window's less the
    // pane's); else the window's, as it always was.
    const int w = Width() - (Covers ? Covers->takenWidth() : 0) - 50;
    DBGrid1->setColumnWidth(0, keyColumnWidth());
    DBGrid1->setColumnWidth(1, int(w * 0.2));
    DBGrid1->setColumnWidth(2, int(w * 0.2));
    DBGrid1->setColumnWidth(3, int(w * 0.2));
    DBGrid1->setColumnWidth(4, int(w * 0.3));
    if (Views && DBGrid1->FieldCount() > 5)
        Views->layOutColumns();
}

// Column 0 keeps its 50 pixels while every key fits in them; a longer key
// widens it, so that no key is ever shown cut (and read as another number).
int TForm1::keyColumnWidth() const
{
    qsizetype digits = 0;
    for (int row = 0, rows = ADOQuery1->RecordCount(); row < rows; ++row)
        digits = std::max(digits, ADOQuery1->cellUtf8(row, 0).size());
    const QFontMetrics metrics(DBGrid1->font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    // The cell's margins on either side, as the view draws them, and the grid line.
    const int margins = 2 * (DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, DBGrid1) + 1) + 1;
    return std::max(50, int(digits) * digit + margins);
}

// Whichever way the selection moves in the list (the user, a sort, the
// rebuild itself), the list keeps that book.
void TForm1::rememberPlace()
{
    // A closed list (a reload on its way, the window being destroyed) has no
    // book to keep or to tell of.
    if (!ADOQuery1->Active())
        return;
    const QString key = currentBookKey();
    if (!key.isEmpty())
        placeKey_ = key;
    showStatus();
    if (Covers)
        Covers->showCurrent();
}

void TForm1::focusBooks()
{
    (CoverGrid ? CoverGrid->shownView() : DBGrid1)->setFocus(Qt::OtherFocusReason);
}

QString TForm1::currentBookKey() const
{
    const TField *key = ADOQuery1->Active() ? ADOQuery1->FindField(catalogue::caption(catalogue::BookField::Key)) : nullptr;
    return key && ADOQuery1->RecNo() >= 0 ? key->AsString() : QString();
}

// The book kept selected, if the new list has it; else the list stays on its
// first row as shown.
void TForm1::findPlace(const QString &bookKey)
{
    if (!bookKey.isEmpty())
        ADOQuery1->Locate(catalogue::caption(catalogue::BookField::Key), bookKey);
}

// The key of the book shown next to the selected one, below it, else above it
// (a book listed twice is skipped); "" when there is none.
QString TForm1::neighbourKey() const
{
    const TField *key = ADOQuery1->Active() ? ADOQuery1->FindField(catalogue::caption(catalogue::BookField::Key)) : nullptr;
    const int shown = DBGrid1->viewRow(ADOQuery1->RecNo());
    if (!key || shown < 0)
        return QString();
    const QString selected = key->AsString();
    const auto keyShownAt = [this, key](int row) {
        return ADOQuery1->displayText(DBGrid1->dataSetRow(row), key->Index());
    };
    const int rows = DBGrid1->model()->rowCount();
    for (int row = shown + 1; row < rows; ++row) {
        if (keyShownAt(row) != selected)
            return keyShownAt(row);
    }
    for (int row = shown - 1; row >= 0; --row) {
        if (keyShownAt(row) != selected)
            return keyShownAt(row);
    }
    return QString();
}

// A search that finds nothing says so, rather than leave an empty grid
// silent; an empty catalogue says how books come into it, and says it to a
// screen reader once as it becomes empty (at the first start, for one).
void TForm1::showBookCount(bool searched)
{
    const int count = DBGrid1->model()->rowCount();
    const bool filtered = Views && !Views->filter().isEmpty() && catalogue::keepsDetails(ADOConnection1->handle());
    // A filtered list says of how many, and what it is narrowed to.
    const QString ofAll = filtered ? QStringLiteral(" из %1").arg(QLocale(QLocale::Russian).toString(
                                         catalogue::bookCount(ADOConnection1->handle())))
                                   : QString();
    QString text;
    const bool empty = !searched && count == 0 && !filtered;
    if (empty)
        text = QStringLiteral("Книг: 0. Каталог пуст: добавьте книгу (Ctrl+N), перенесите книги из старого "
                              "каталога (Alt+К, Н) или импортируйте CSV (Alt+К, И).");
    else if (!searched)
        text = QStringLiteral("Книг: %1%2").arg(count).arg(ofAll);
    else if (count > 0)
        text = QStringLiteral("Найдено книг: %1%2").arg(count).arg(ofAll);
    else
        text = QStringLiteral("Ничего не найдено");
    if (filtered)
        text += QStringLiteral(" · ") + Views->filter().words();
    const bool emptied = empty && countText_ != text;
    countText_ = text;
    showStatus();
    if (emptied)
        tellResult(this, text);
}

void TForm1::showStatus()
{
    QString text = countText_;
    const QString lent = Lending ? Lending->statusAfterCount() : QString();
    if (!lent.isEmpty())
        text += QStringLiteral(" · ") + lent;
    Label1->setText(text);
    DBGrid1->setAccessibleDescription(text);
    DBGrid1->setCurrentRowNote(lent);
}

// The book list, with the details shown as columns and the filter when the
// catalogue keeps details, then `extraLines`; the filter's parameters come
// first (the caller adds those of its lines after them).
void TForm1::loadBookList(const QStringList &extraLines)
{
    const bool details = Views && catalogue::keepsDetails(ADOConnection1->handle());
    ADOQuery1->SQL->Clear();
    for (const QString &line : catalogue::bookListStatement(details ? Views->columnItems() : QStringList()))
        ADOQuery1->SQL->Add(line);
    if (details)
        for (const QString &line : Views->filterLines())
            ADOQuery1->SQL->Add(line);
    for (const QString &line : extraLines)
        ADOQuery1->SQL->Add(line);
    if (details)
        Views->addFilterParameters(ADOQuery1->Parameters);
}

void TForm1::rebuildKeepingSearch()
{
    rebuildWith(searchedFor_);
}

// The refresh: the whole list again.
void TForm1::N9Click(QObject *)
{
    rebuildWith(std::nullopt);
}

// The search: the book list narrowed to the books whose author, title or note
// contain the text of Edit1.
void TForm1::ToolButton9Click(QObject *)
{
    rebuildWith(Edit1->text());
}

// The one rebuild of the book list: every book, or those `searchText` finds.
// The selected book stays selected. Unlike the refresh, a search lets the
// readers go before the connection closes, pauses before it opens again, and
// leaves the quiet loads' memory of the last failure alone.
void TForm1::rebuildWith(std::optional<QString> searchText)
{
    const QString place = placeKey_;
    const bool searching = searchText.has_value();
    try {
        if (searching)
            unbindReaders();
        ADOConnection1->setConnected(false);
        if (searching)
            QThread::msleep(200);
        ADOConnection1->setConnected(true);
        if (searching)
            loadSearch(*searchText);
        else
            loadBookList({});
        ADOQuery1->Open();
        bindReaders();
        applyColumnLayout();
    } catch (const Exception &failure) {
        if (!searching)
            toldFailure_ = failure.Message();
        throw;
    }
    if (!searching)
        toldFailure_.clear();
    searchedFor_ = std::move(searchText);
    findPlace(place);
    showBookCount(searching);
}

// The pattern is bound once per comparison, never written into the statement.
void TForm1::loadSearch(const QString &text)
{
    // A text that is an ISBN also finds the books with that number.
    const std::optional<catalogue::Isbn> isbn = catalogue::parseIsbn(text);
    const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
    const QString searchLine = isbn ? catalogue::isbnSearchCondition() : catalogue::searchCondition();
    // A catalogue that keeps the details is searched in them too: the same
    // list again, joined, narrowed by the details (and by the filter alike).
    const bool details = Views && catalogue::keepsDetails(ADOConnection1->handle());
    QStringList lines{searchLine};
    if (details) {
        lines << QStringLiteral("union") << catalogue::bookListStatement(Views->columnItems()) << Views->filterLines()
              << catalogue::detailSearchCondition();
    }
    loadBookList(lines); // the filter's parameters of the first part come first
    for (int i = 0; i < 3; ++i)
        ADOQuery1->Parameters.Add(pattern);
    if (isbn)
        ADOQuery1->Parameters.Add(isbn->isbn13);
    if (details) {
        Views->addFilterParameters(ADOQuery1->Parameters);
        for (int i = 0; i < catalogue::detailSearchPatterns; ++i)
            ADOQuery1->Parameters.Add(pattern);
    }
}

void TForm1::Edit1KeyPress(QObject *, QChar &Key)
{
    if (Key == QChar(13)) {
        ToolButton9Click(Form1);
        if (catalogue::parseIsbn(Edit1->text())) {
            // A scanner types a number and Enter: the box keeps the focus with
            // its text selected, so that the next scan replaces it.
            Edit1->selectAll();
            return;
        }
        // Enter goes to what was found: the grid then says how many books
        // there are and reads the first, where the search box would stay silent.
        focusBooks();
    }
}

QString TForm1::cataloguePath() const
{
    return ADOConnection1->DataSource();
}

bool TForm1::shelfListWithDetails() const
{
    return Views && Views->ActionShelfDetails->isChecked();
}

void TForm1::tellCatalogueNotices()
{
    if (auto *connection = qobject_cast<CatalogueConnection *>(ADOConnection1)) {
        for (const QString &notice : connection->takeNotices())
            ShowMessage(notice);
    }
    // Once a run: a catalogue in a synchronised folder can be damaged by the service.
    if (!syncWarned_) {
        syncWarned_ = true;
        if (const QString warning = syncedfolder::warningFor(cataloguePath()); !warning.isEmpty())
            ShowMessage(warning);
    }
    Lending->noteOverdue();
}

void TForm1::checkRowRecords()
{
    // Its one write, of the records alone, is short and taken only while the
    // file is as it was read: it never clashes with the window's own saves,
    // which therefore are not held off while it reads.
    const runner::Job job{QStringLiteral("Проверяется, что изменили в каталоге другие программы…"), 0,
                          runner::Writes::Nothing, QStringLiteral("Проверка изменений каталога")};
    const QString path = cataloguePath();
    recordsCheck_ = new QObject(this);
    runner::start<identity::OpeningCheck>(
        recordsCheck_, job,
        [path](runner::Work &work) {
            // A catalogue that cannot be checked now is checked at a merge, which compares every row.
            try {
                return identity::checkAtOpening(path, work.keepGoing());
            } catch (const Exception &) {
                return identity::OpeningCheck::Left;
            }
        },
        [this](identity::OpeningCheck) {
            if (recordsCheck_)
                recordsCheck_->deleteLater();
        });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Stopped and waited for: a stopped check writes nothing.
    delete recordsCheck_;
    bool close = true;
    guarded([&close, this] { close = runner::mayClose(this); });
    if (!close) {
        event->ignore();
        return;
    }
    TForm::closeEvent(event);
}

void TForm1::FormClose(QObject *)
{
    if (ADOConnection1->rowsWritten() == 0 && !rewritten_)
        return;
    // A failed backup is shown, and the program still ends: every change is
    // in the catalogue already.
    guarded([this] { makeBackup(backup::Kind::Automatic); });
}

QString TForm1::makeBackup(backup::Kind kind)
{
    const QString catalogue = cataloguePath();
    return runner::run<QString>(this, runner::Job{QStringLiteral("Записывается резервная копия каталога…")},
                                [&catalogue, kind](runner::Work &work) {
                                    return backup::makeBackup(catalogue, kind, work.keepGoing());
                                });
}

void TForm1::ActionBackupClick(QObject *)
{
    const QFileInfo made(makeBackup(backup::Kind::Manual));
    ShowMessage(QStringLiteral("Резервная копия каталога записана: «%1» в папке «%2».")
                    .arg(made.fileName(), QDir::toNativeSeparators(made.absolutePath())));
}

void TForm1::ActionRestoreClick(QObject *)
{
    RestoreWindow window(*this);
    window.ShowModal();
}

// The scanning window; the list then shows the books it added.
void TForm1::ActionScanClick(QObject *)
{
    {
        ScanWindow window(*this);
        window.ShowModal();
    }
    N9Click(this);
}

void TForm1::N4Click(QObject *)
{
    Form4->ShowModal();
}

// The places window, always refreshed first; a failed refresh shows nothing.
void TForm1::N6Click(QObject *)
{
    Form3->Button1Click(Form1);
    Form3->ShowModal();
}

// A new book. The editor keeps what it held when it was last closed.
void TForm1::N7Click(QObject *)
{
    Form2->setCaption(TForm2::addCaption());
    unbindReaders();
    Form2->ShowModal();
}

// A change of the selected book, its values copied from the readers.
void TForm1::N8Click(QObject *)
{
    Form2->setCaption(TForm2::changeCaption());
    Form2->Edit5->setText(DBEdit1->text());
    Form2->Edit1->setText(DBEdit2->text());
    Form2->Edit2->setText(DBEdit3->text());
    Form2->ComboBox1->clear();
    Form2->ComboBox1->addItem(DBEdit4->text());
    Form2->ComboBox1->setCurrentIndex(0);
    Form2->Edit3->setText(DBEdit5->text());
    Form2->setOpenedBook(DBEdit1->text(), shownBook());
    unbindReaders();
    Form2->ShowModal();
}

// Deletes the selected book once Form5 has shown it and the user confirmed,
// and only while the book still holds what the confirmation showed.
void TForm1::N10Click(QObject *)
{
    if (!Lending->mayDelete(DBEdit1->text()))
        return;
    CheckBox1->setChecked(false);
    const BookValues confirmed = shownBook();
    Form5->Memo1->clear();
    for (const QString &line : describeBook(confirmed))
        Form5->Memo1->appendPlainText(line);
    Form5->ShowModal();
    if (!CheckBox1->isChecked())
        return;

    const QString key = DBEdit1->text();
    const QString neighbour = neighbourKey();
    unbindReaders();
    const std::optional<BookValues> now = openBook(bookKeyFromText(key));
    if (!now || *now != confirmed) {
        const QString refusal = now
            ? QStringLiteral("Книга не удалена: после того как список был загружен, её изменили "
                             "в другом окне программы.\n\nСейчас в каталоге:\n%1\n\n"
                             "Список обновлён. Если книгу всё же нужно удалить, выберите её "
                             "и удалите ещё раз.")
                  .arg(describeBook(*now).join(QLatin1Char('\n')))
            : QStringLiteral("Книга не удалена: её уже нет в каталоге, её удалили в другом окне "
                             "программы. Список обновлён.");
        showAfterRebuild(refusal);
        return;
    }
    ADOQuery1->Delete();
    // The deletion is recorded with its time, for a merge on another computer.
    if (sqlite3 *db = ADOConnection1->handle())
        identity::touch(db, identity::Book, bookKeyFromText(key));
    keepPlace(neighbour);
    N9Click(Form2);
}

void TForm1::ToolButton1Click(QObject *)
{
    N7Click(Form1);
}

void TForm1::ToolButton2Click(QObject *)
{
    N8Click(Form1);
}

void TForm1::ToolButton3Click(QObject *)
{
    N9Click(Form1);
}

void TForm1::ToolButton4Click(QObject *)
{
    N10Click(Form1);
}

void TForm1::ToolButton7Click(QObject *)
{
    N6Click(Form1);
}
