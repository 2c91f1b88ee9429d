/*
 * Funnels ISBNs from the scan field, photo files and the phone page through scanIsbn(), which
 * drops repeats and lets scanned() classify the rest against the catalogue, the stored answers and
 * the lookup service. Each accepted number becomes one entry in lines_ and one row in scannedList
 * at the same index. Entries are only appended, so an index stays valid for the window's life. A
 * line that has to wait starts as Asking; lookupFinished() or stopButtonClick() settles it, and
 * addButtonClick() later turns New lines into Added. Numbers in waiting_ go to the service one by
 * one through askNext(), which runs after every change to that queue except the one made on
 * hiding. Results are reported through tell(), which keeps label, screen reader and sound in step.
 */
#include "ScanWindow.h"
#include <QInputDialog>
#include "Book.h"
#include "ui_ScanWindow.h"

#include "LookupConsent.h"
#include "PhonePanel.h"
#include "Runner.h"
#include "widgets/ScreenReader.h"
#include "widgets/Sounds.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"

#include "CatalogueDoor.h"
#include "PictureLimits.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// Stands at global scope, outside the unnamed namespace below: Q_INIT_RESOURCE declares a function
// generated by Qt's resource compiler, and inside a namespace that declaration would name a
// different function and fail to link.
static void initScanResources()
{
    // The sounds live in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(ScanSounds);
}

namespace {

// Both values go into one arg() call, which fills the places in a single pass, so a title that
// itself contains "%1" is left as it is. With no author and the title "Азбука" the result is
// "автор не указан — Азбука".
QString bookText(const QString &author, const QString &title)
{
    return QStringLiteral("%1 — %2").arg(author.isEmpty() ? QStringLiteral("автор не указан") : author, title);
}

} // namespace

ScanWindow::ScanWindow(CatalogueSession &session)
    : TForm(session.sessionWindow()), ui(std::make_unique<Ui::ScanWindowDesign>()), session_(session)
{
    ui->setupUi(this);
    setBorderStyle(bsSingle);
    setPosition(poScreenCenter);
    isbnLookup_ = new lookup::IsbnLookup(this);
    isbnLookup_->setObjectName(QStringLiteral("isbnLookup"));
    phone_ = new PhonePanel(barcodeUpload(), ui->phoneBox, ui->qrLabel, ui->addressLabel, this);

    // A machine without sound (a server, a test) goes on silently.
    initScanResources();
    // In the order of Sound.
    sounds_ = new Sounds({QStringLiteral(":/scan/owned.wav"), QStringLiteral(":/scan/new.wav"),
                          QStringLiteral(":/scan/notfound.wav")},
                         this);
    // An empty consent (never answered) shows as unchecked, the same as a refusal; showEvent()
    // tells the two apart and asks the question.
    ui->lookupBox->setChecked(lookup::consent().value_or(false));
    ui->stopButton->setEnabled(false);
    fillPlaces();

    onEvent(ui->scanEdit, &QLineEdit::returnPressed, this, [this] { scanEditEnter(ui->scanEdit); });
    onEvent(ui->addButton, &QPushButton::clicked, this, [this] { addButtonClick(ui->addButton); });
    onEvent(ui->copyMissingButton, &QPushButton::clicked, this,
            [this] { copyMissingButtonClick(ui->copyMissingButton); });
    onEvent(ui->stopButton, &QPushButton::clicked, this, [this] { stopButtonClick(ui->stopButton); });
    onEvent(ui->closeButton, &QPushButton::clicked, this, [this] { Close(); });
    // clicked, unlike toggled, is not emitted by setChecked(), so setting the box from code, as
    // showEvent() does, never writes a consent; only the user's own click does.
    onEvent(ui->lookupBox, &QCheckBox::clicked, this, [this] { lookupBoxClick(ui->lookupBox); });
    onEvent(ui->photosButton, &QPushButton::clicked, this, [this] { photosButtonClick(ui->photosButton); });
    onEvent(ui->phoneButton, &QPushButton::clicked, this, [this] { phoneButtonClick(ui->phoneButton); });

    // The answer arrives later from the event loop rather than from a button, so it needs its own
    // guarded() around the handler.
    connect(isbnLookup_, &lookup::IsbnLookup::finished, this,
            [this](const QString &isbn13, const lookup::Answer &answer) {
                guarded([&] { lookupFinished(isbn13, answer); });
            });
    setEscapeButton(ui->closeButton);
    tellChosenItem(ui->placeBox);
    tellCurrentRow(ui->scannedList);
    ui->scanEdit->setFocus();
}

ScanWindow::~ScanWindow()
{
    // Objects parented to the window are deleted by the QObject base destructor, which runs after
    // lines_, seen_ and the other members are already destroyed. The explicit stop ends phone
    // requests while those members still exist.
    phone_->stop(); // before the lines a request could still be told about go
}

// The session owns the connection; this window only borrows it, asks for it again at each
// operation and never closes it.
sqlite3 *ScanWindow::catalogueHandle() const
{
    return session_.openHandle();
}

void ScanWindow::fillPlaces()
{
    sqlite3 *db = catalogueHandle();
    const QString doing = QStringLiteral("прочитать места");
    // The place's ID travels as the item's data: addButtonClick() and offerBought() read it back
    // from there, so the visible name is never used as a key in the catalogue.
    const catalogue::Statement places = catalogue::prepare(db, "SELECT IDPlace, Place FROM Place ORDER BY Place", doing);
    while (catalogue::step(db, places.get(), doing))
        ui->placeBox->addItem(catalogue::columnText(places.get(), 1), sqlite3_column_int64(places.get(), 0));
}

void ScanWindow::scanEditEnter(QObject *)
{
    const QString text = ui->scanEdit->text();
    // Cleared before the text is checked, so that a rejected scan does not stay in the field and
    // run together with the digits of the next one.
    ui->scanEdit->clear();
    // A bare Enter is ignored in silence: no line, no sound and no change of status.
    if (text.trimmed().isEmpty())
        return;
    QString why;
    const std::optional<catalogue::Isbn> isbn = catalogue::parseIsbn(text, &why);
    // A rejected text gets no line in the list; only the status shows it, with the parser's
    // reason.
    if (!isbn) {
        tell(QStringLiteral("Это не ISBN: «%1». %2").arg(text, why), NotFound);
        return;
    }
    scanIsbn(*isbn);
}

// Repeats are recognised by isbn13, not by the text as typed. The return value is an index into
// lines_, or -1 for a repeat, which callers must check before using it.
int ScanWindow::scanIsbn(const catalogue::Isbn &isbn)
{
    if (seen_.contains(isbn.isbn13)) {
        tell(QStringLiteral("ISBN %1 уже отсканирован в этот раз.").arg(isbn.typed), Owned);
        return -1;
    }
    scanned(isbn);
    // Only once it is listed: a scan that failed (a busy catalogue) can be repeated.
    seen_.insert(isbn.isbn13);
    // scanned() appends exactly one line, so the new one is last: after the first scan the size is
    // 1 and the index is 0.
    return int(lines_.size()) - 1;
}

// A wanted book scanned is, most likely, just bought: offered to be marked
// so, at a place the user chooses. True when it was.
bool ScanWindow::offerBought(sqlite3 *db, const catalogue::Isbn &isbn)
{
    // Only the first wanted book with this ISBN is offered; any others stay on the wanted list.
    const QList<qint64> wanted = catalogue::wantedWithIsbn(db, isbn.isbn13);
    if (wanted.isEmpty())
        return false;
    const std::optional<catalogue::Book> seen = catalogue::readBook(db, wanted.first());
    if (!seen)
        return false;
    // The names are copied in the box's row order, so a position in this list is also a row of
    // placeBox. The lookup of the chosen place's ID below depends on that.
    QStringList places;
    for (int i = 0; i < ui->placeBox->count(); ++i)
        places << ui->placeBox->itemText(i);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("BoughtDialog"));
    dialog.setWindowTitle(QStringLiteral("Книга куплена?"));
    dialog.setLabelText(QStringLiteral("«%1 — %2» в списке «хочу купить». Отметить её купленной? "
                                       "Куда её поставить:")
                            .arg(seen->author, seen->title));
    dialog.setComboBoxItems(places);
    // Not editable, so the text returned is one of the listed places and indexOf() finds it.
    dialog.setComboBoxEditable(false);
    dialog.setTextValue(ui->placeBox->currentText());
    dialog.setOkButtonText(QStringLiteral("Отметить купленной"));
    dialog.setCancelButtonText(QStringLiteral("Не сейчас"));
    // With no places there is nothing to choose from, and the check comes first so that the dialog
    // is not shown at all.
    if (places.isEmpty() || dialog.exec() != QDialog::Accepted)
        return false;
    // The record as read and the changed copy are both handed to changeBook(), which can then
    // report that the book was changed or removed while the dialog stood open. Only Written counts
    // as bought.
    catalogue::Book bought = *seen;
    bought.facts.wanted = false;
    bought.place = ui->placeBox->itemData(int(places.indexOf(dialog.textValue()))).toLongLong();
    switch (catalogue::changeBook(db, *seen, bought)) {
    case catalogue::WriteResult::Written:
        return true;
    case catalogue::WriteResult::ChangedMeanwhile:
        ShowMessage(QStringLiteral("Книгу изменили в другом окне программы; она не отмечена купленной. "
                                   "Отсканируйте её ещё раз."));
        return false;
    case catalogue::WriteResult::Gone:
        ShowMessage(QStringLiteral("Книгу удалили в другом окне программы."));
        return false;
    }
    return false;
}

void ScanWindow::scanned(const catalogue::Isbn &isbn)
{
    Line line;
    line.isbn = isbn;
    sqlite3 *db = catalogueHandle();
    // Must come before the owned books are read: a book marked bought here is then found with its
    // new state and place, and the line can say so.
    const bool bought = offerBought(db, isbn);
    const QList<catalogue::OwnedBook> owned = catalogue::ownedBooks(db, isbn.isbn13);
    // The sources are tried from the nearest to the farthest: the catalogue, an answer kept from
    // before, then the service if the user allowed it. The first that applies decides, so an owned
    // book never causes a request.
    if (!owned.isEmpty()) {
        line.kind = Line::Owned;
        line.book.authors = owned.first().author;
        line.book.title = owned.first().title;
        line.place = owned.first().place;
        // The line shows the first copy's author, title and place and only counts the rest: three
        // copies give " и ещё 2".
        if (owned.size() > 1)
            line.why = QStringLiteral(" и ещё %1").arg(owned.size() - 1);
        if (bought)
            line.why += QStringLiteral(", отмечена купленной");
    } else if (const std::optional<lookup::Answer> kept = lookup::cachedAnswer(db, isbn.isbn13)) {
        // Any kept answer other than Found is listed as not found, without a cause.
        line.kind = kept->kind == lookup::Answer::Found ? Line::New : Line::NotFound;
        line.book = kept->book;
    } else if (lookup::consent().value_or(false)) {
        // kind keeps its default, Asking, which is what lookupFinished() and stopButtonClick()
        // look for when they settle the line.
        waiting_ << isbn.isbn13;
    } else {
        line.kind = Line::NotFound;
        line.why = QStringLiteral("поиск в интернете выключен");
    }
    // The entry and an empty row are added together, before showLine(), which writes into the row
    // at the same index and needs it to exist.
    lines_ << line;
    ui->scannedList->addItem(QString());
    showLine(int(lines_.size()) - 1);
    askNext();
}

// One request at a time: the next number once the last one is answered.
void ScanWindow::askNext()
{
    // Set before the early return, so the button is also switched off when the last answer has
    // come and the queue is empty.
    ui->stopButton->setEnabled(isbnLookup_->busy() || !waiting_.isEmpty());
    if (isbnLookup_->busy() || waiting_.isEmpty())
        return;
    // The number stays at the head of waiting_ while it is being asked; lookupFinished() takes it
    // out. stopButtonClick() can therefore find the line of the running request in the same list
    // as those still queued.
    isbnLookup_->start(waiting_.first());
    ui->stopButton->setEnabled(true);
}

void ScanWindow::lookupFinished(const QString &isbn13, const lookup::Answer &answer)
{
    // Taken out before askNext() below, which would otherwise ask the service for the same number
    // again.
    waiting_.removeOne(isbn13);
    lookup::storeAnswer(catalogueHandle(), isbn13, answer);
    for (int i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        // Only lines still waiting are touched, so one already settled, for example by
        // stopButtonClick(), keeps its text.
        if (line.kind != Line::Asking || line.isbn.isbn13 != isbn13)
            continue;
        line.kind = answer.kind == lookup::Answer::Found ? Line::New : Line::NotFound;
        line.book = answer.book;
        // A plain "no" from the service needs no explanation and leaves why empty. Other outcomes,
        // where the question was not really answered, put their text there, and showLine() prints
        // it in brackets.
        if (answer.kind != lookup::Answer::Found && answer.kind != lookup::Answer::NotFound)
            line.why = answer.text();
        showLine(i);
    }
    askNext();
}

// Writes the line's text into the list and tells it.
void ScanWindow::showLine(int index)
{
    // Also used to redraw an existing row after its kind has changed, so it replaces the row's
    // text and never adds a row.
    const Line &line = lines_.at(index);
    QString text;
    Sound sound = NotFound;
    switch (line.kind) {
    case Line::Owned:
        // The place is in brackets and why follows directly, bringing its own leading space or
        // comma: "уже есть: Автор — Название (Полка) и ещё 2".
        text = QStringLiteral("уже есть: %1 (%2)%3")
                   .arg(bookText(line.book.authors, line.book.title), line.place, line.why);
        sound = Owned;
        break;
    case Line::New:
        text = QStringLiteral("новая: %1").arg(bookText(line.book.authors, line.book.title));
        sound = New;
        break;
    case Line::NotFound:
        text = QStringLiteral("не найдена: %1").arg(line.isbn.typed);
        if (!line.why.isEmpty())
            text += QStringLiteral(" (%1)").arg(line.why);
        break;
    // Asking and Added only rewrite the row and return, without status or sound. A waiting line is
    // heard once its result is known, and added lines are summed up in one message by
    // addButtonClick().
    case Line::Asking:
        ui->scannedList->item(index)->setText(QStringLiteral("ищется: %1…").arg(line.isbn.typed));
        return;
    case Line::Added:
        ui->scannedList->item(index)->setText(
            QStringLiteral("добавлена: %1").arg(bookText(line.book.authors, line.book.title)));
        return;
    }
    ui->scannedList->item(index)->setText(text);
    ui->scannedList->scrollToItem(ui->scannedList->item(index));
    tell(text, sound);
}

// The window's status: shown under the list, said by the screen reader
// (the scan field keeps the focus), kept as the field's description for when
// the focus comes back to it, and heard.
void ScanWindow::tell(const QString &text, Sound sound)
{
    ui->statusLabel->setText(text);
    ui->scanEdit->setAccessibleDescription(text);
    tellResult(this, text);
    // Recorded apart from the playing, so lastSound() is right on a machine without sound too. The
    // value also selects the file to play, which is why the constructor lists the files in the
    // enum's order.
    lastSound_ = sound;
    sounds_->play(sound);
}

// Adds the new books found, with their ISBNs, to the chosen place at once.
void ScanWindow::addButtonClick(QObject *)
{
    // No current item means currentData() would be empty and toLongLong() would give 0, which is
    // not a chosen place.
    if (ui->placeBox->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Выберите место, куда поставить новые книги."));
        ui->placeBox->setFocus();
        return;
    }
    QList<catalogue::NewBook> books;
    // Indexes of the lines that went into books, in the same order. Lines skipped for a missing
    // author are in neither list and stay New.
    QList<int> added;
    const bool withImprint = catalogue::keepsDetails(catalogueHandle());
    int withoutAuthor = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_.at(i);
        if (line.kind != Line::New)
            continue;
        if (line.book.authors.isEmpty()) {
            ++withoutAuthor; // the catalogue needs an author: the user adds it by hand
            continue;
        }
        // The imprint where the catalogue keeps it, else in the note as before.
        catalogue::NewBook book{line.book.authors, line.book.title, QString(), line.isbn, {}};
        // line.book is only read here: the imprint goes either into the separate facts or, as one
        // edition text, into the note, never into both.
        if (withImprint)
            line.book.imprintInto(book.facts);
        else
            book.note = line.book.edition();
        books.append(book);
        added << i;
    }
    QString text;
    if (!books.isEmpty()) {
        // The lines are marked Added only after this returns. If it throws, they are all still New
        // and the button can be pressed again; after success they are no longer New, so a second
        // press does not add them twice.
        catalogue::addBooks(catalogueHandle(), ui->placeBox->currentData().toLongLong(), books);
        for (int i : added) {
            lines_[i].kind = Line::Added;
            showLine(i);
        }
        text = QStringLiteral("Добавлено книг: %1, место «%2».").arg(books.size()).arg(ui->placeBox->currentText());
    } else {
        text = QStringLiteral("Новых книг для добавления нет.");
    }
    // Appended to either message: with five new lines, one of them without an author, the text
    // reports 4 books added and 1 left out.
    if (withoutAuthor > 0)
        text += QStringLiteral(" Книг без автора в ответе сервиса: %1 — их не добавлено: добавьте их "
                               "через «Добавить книгу», вписав автора.")
                    .arg(withoutAuthor);
    tell(text, New);
    ShowMessage(text);
}

// The numbers not found, one a line, for a search elsewhere.
void ScanWindow::copyMissingButtonClick(QObject *)
{
    QStringList numbers;
    for (const Line &line : std::as_const(lines_)) {
        // Takes every NotFound line whatever its cause, so numbers whose lookup was stopped,
        // failed or was switched off are copied as well, in the form they were typed.
        if (line.kind == Line::NotFound)
            numbers << line.isbn.typed;
    }
    QGuiApplication::clipboard()->setText(numbers.join(QLatin1Char('\n')));
    tell(numbers.isEmpty() ? QStringLiteral("Ненайденных книг нет: копировать нечего.")
                           : QStringLiteral("Скопировано номеров: %1.").arg(numbers.size()),
         New);
}

// Stops the lookups: the waiting numbers are listed as not found.
void ScanWindow::stopButtonClick(QObject *)
{
    // The copy is needed below to recognise the stopped lines. The queue is emptied before
    // cancel(), so an askNext() that runs from then on finds no further number to start.
    const QStringList stopped = waiting_;
    waiting_.clear();
    isbnLookup_->cancel();
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Asking && stopped.contains(lines_[i].isbn.isbn13)) {
            lines_[i].kind = Line::NotFound;
            lines_[i].why = QStringLiteral("поиск отменён");
            showLine(i);
        }
    }
    // With the queue empty this starts nothing; it only brings the stop button up to date.
    askNext();
    ui->scanEdit->setFocus();
}

// The user's answer to the lookup question, changed here.
void ScanWindow::lookupBoxClick(QObject *)
{
    lookup::setConsent(ui->lookupBox->isChecked());
}

// The lookup question, if it was never answered, comes as the window opens:
// asked at the first scan, it would take the next scan's Enter as its answer.
void ScanWindow::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    // An empty consent means the question was never answered. A stored "no" is an answer too, so
    // the user is not asked again each time the window opens.
    if (!lookup::consent())
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop after the show event has been handled, so the question does
            // not hold up the showing of its own parent. The timer is bound to this window and
            // does nothing if the window is gone by then. Activation and focus are then brought
            // back from the question to the scan field.
            guarded([this] {
                ui->lookupBox->setChecked(lookupAllowed(this));
                activateWindow();
                ui->scanEdit->setFocus();
            });
        });
}

void ScanWindow::hideEvent(QHideEvent *event)
{
    phone_->stop(); // the server listens only while the window is open
    // Emptied before cancel(), as in stopButtonClick(), so that no further lookup starts for a
    // hidden window.
    waiting_.clear();
    isbnLookup_->cancel();
    TForm::hideEvent(event);
}

// Photos taken without the phone page (or elsewhere): their barcodes are
// read on the runner, off the window's thread, and each ISBN is listed as a
// scanned one.
void ScanWindow::photosButtonClick(QObject *)
{
    QFileDialog dialog(this, QStringLiteral("Фотографии штрихкодов"));
    dialog.setObjectName(QStringLiteral("PhotoFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({QStringLiteral("Фотографии (*.jpg *.jpeg *.png *.webp *.JPG *.JPEG *.PNG *.WEBP)"),
                           QStringLiteral("Все файлы (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QStringList paths = dialog.selectedFiles();
    // Declared as writing nothing. The total is the number of photos, the unit work.report()
    // counts in below.
    const runner::Job job{QStringLiteral("Распознаются штрихкоды на фотографиях…"), qint64(paths.size()),
                          runner::Writes::Nothing, QStringLiteral("Распознавание фотографий"),
                          [](qint64 done, qint64 total) {
                              return QStringLiteral("Прочитано фотографий: %1 из %2.").arg(done).arg(total);
                          }};
    // One photo at a time (at most about 0.1 s each): "Отмена" keeps those read.
    const auto readings = runner::run<QList<barcode::PhotoReading>>(this, job, [&paths](runner::Work &work) {
        QList<barcode::PhotoReading> read;
        for (const QString &path : paths) {
            // A false result means the user cancelled. The loop ends between two photos, and the
            // readings finished so far are still returned.
            if (!work.report(read.size(), paths.size()))
                break;
            read << barcode::readPhoto(path);
        }
        // The loop reports before each photo, so three photos give 0, 1 and 2 of 3; this last
        // report brings the count to 3 of 3.
        work.report(read.size(), paths.size());
        return read;
    });
    // Back on the window's thread, where lines_ and the controls may be touched. The number chosen
    // is passed along because readings may be shorter after a cancel.
    photosRead(readings, paths.size());
    ui->scanEdit->setFocus();
}

// Each ISBN as a scanned line, then one line for the whole batch naming each
// photo that gave no ISBN.
void ScanWindow::photosRead(const QList<barcode::PhotoReading> &readings, qsizetype chosen)
{
    QStringList without;
    QStringList unreadable; // "name: why"
    int isbns = 0;
    for (const barcode::PhotoReading &reading : readings) {
        // A photo is named once at most: under its error if it has one, otherwise as being without
        // an ISBN.
        if (!reading.error.isEmpty())
            unreadable << reading.error;
        else if (reading.isbns.isEmpty())
            without << QFileInfo(reading.path).fileName();
        for (const catalogue::Isbn &isbn : reading.isbns)
            scanIsbn(isbn);
        // Counts the ISBNs read, including those scanIsbn() turned down as repeats, so the total
        // can exceed the number of new lines.
        isbns += int(reading.isbns.size());
    }
    // Fewer readings than photos chosen means the run was cancelled: 4 readings of 10 chosen give
    // "прочитано 4 из 10".
    QString text = readings.size() == chosen
                       ? QStringLiteral("Фотографии прочитаны, найдено ISBN: %1.").arg(isbns)
                       : QStringLiteral("Чтение фотографий остановлено: прочитано %1 из %2, найдено ISBN: %3.")
                             .arg(readings.size())
                             .arg(chosen)
                             .arg(isbns);
    if (!without.isEmpty())
        text += QStringLiteral(" Без ISBN (%1): %2 — снимите штрихкод ближе и ровнее или наберите номер.")
                    .arg(without.size())
                    .arg(without.join(QStringLiteral(", ")));
    if (!unreadable.isEmpty())
        text += QStringLiteral(" Не прочитаны (%1): %2.").arg(unreadable.size()).arg(unreadable.join(QStringLiteral("; ")));
    // Told after the single lines, so the summary is what remains in the status. One photo without
    // a result is enough for the NotFound sound.
    tell(text, without.isEmpty() && unreadable.isEmpty() ? New : NotFound);
}

// The phone page: a photo's barcodes are read on the request's thread, and
// each ISBN is listed here, on the window's thread, as if it were scanned.
phone::Upload ScanWindow::barcodeUpload()
{
    // The upload handler can outlive the window, so it holds a QPointer, which turns null when the
    // window is destroyed. It is tested only inside onWindow(), on the window's thread, where the
    // window cannot disappear between the test and the call.
    const QPointer<ScanWindow> window(this);
    return {QStringLiteral("Сканирование книг"), QStringLiteral("Снять штрихкод"),
            QStringLiteral("Снимите штрихкод на обороте книги — книга появится в списке на компьютере."),
            [window](const QByteArray &picture, phone::Server &server) {
                QList<catalogue::Isbn> isbns;
                try {
                    isbns = barcode::isbnsInPicture(picture);
                } catch (const picture::PictureError &error) {
                    // An unreadable picture is answered in words on the phone and does not reach
                    // the window.
                    return QStringLiteral("Снимок не прочитан: %1.").arg(error.Message());
                }
                if (isbns.isEmpty())
                    return QStringLiteral("Штрихкод не найден, снимите ближе.");
                QStringList said;
                for (const catalogue::Isbn &isbn : std::as_const(isbns)) {
                    const std::optional<QString> words = server.onWindow([window, isbn] {
                        return window ? window->phoneScanned(isbn) : QString();
                    });
                    // phoneScanned() never returns an empty string, so empty words can only come
                    // from a window that no longer exists.
                    if (!words || words->isEmpty())
                        return QStringLiteral("Окно сканирования на компьютере закрыто.");
                    said << *words;
                }
                return said.join(QLatin1Char('\n'));
            }};
}

QString ScanWindow::phoneScanned(const catalogue::Isbn &isbn)
{
    // Stays empty if something in the guarded block throws before the words are set; the final
    // return turns that into a sentence sending the user to the computer.
    QString words;
    guarded([&] {
        const int index = scanIsbn(isbn);
        // A repeat has no line of its own, so it must be answered before lines_ is indexed.
        if (index < 0) {
            words = QStringLiteral("Уже в списке: ISBN %1.").arg(isbn.typed);
            return;
        }
        const Line &line = lines_.at(index);
        const QString book = bookText(line.book.authors, line.book.title);
        switch (line.kind) {
        case Line::Owned:
            words = QStringLiteral("Уже есть в каталоге: %1 (%2).").arg(book, line.place);
            break;
        case Line::New:
            words = QStringLiteral("Добавлено: %1").arg(book);
            break;
        case Line::Asking:
            words = QStringLiteral("Добавлено: ISBN %1, книга ищется.").arg(isbn.typed);
            break;
        // For a line just listed this is NotFound: Added is set only by addButtonClick().
        default:
            words = QStringLiteral("Добавлено: ISBN %1 — книга не найдена, впишите её на компьютере.").arg(isbn.typed);
        }
    });
    return words.isEmpty() ? QStringLiteral("Не получилось: посмотрите сообщение на компьютере.") : words;
}

// One button both starts and stops the phone page. The panel's listening() decides which, and the
// caption is changed to name the next action.
void ScanWindow::phoneButtonClick(QObject *)
{
    if (phone_->listening()) {
        phone_->stop();
        ui->phoneButton->setText(QStringLiteral("Сканировать &телефоном"));
        ui->scanEdit->setFocus();
        return;
    }
    // An empty string means the server is running; otherwise it is the reason, told as it stands.
    const QString failure = phone_->start();
    if (failure.isEmpty()) {
        ui->phoneButton->setText(QStringLiteral("Выключить &телефон"));
        tell(ui->addressLabel->text(), New);
    } else {
        tell(failure, NotFound);
        ui->photosButton->setFocus(); // the way without a network
    }
}
