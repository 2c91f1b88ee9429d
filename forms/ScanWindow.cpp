#include "ScanWindow.h"

#include "LookupConsent.h"
#include "widgets/ScreenReader.h"
#include "Unit1.h"

#include "CatalogueDoor.h"

#include <QAccessible>
#include <QAudioDevice>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMediaDevices>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>

static void initScanResources()
{
    // The sounds live in a static library: make sure the linker keeps them.
    Q_INIT_RESOURCE(ScanSounds);
}

namespace {

QString bookText(const QString &author, const QString &title)
{
    return QStringLiteral("%1 — %2").arg(author.isEmpty() ? QStringLiteral("автор не указан") : author, title);
}

} // namespace

ScanWindow::ScanWindow(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    setBorderStyle(bsSingle);
    setPosition(poScreenCenter);
    IsbnLookup1 = new lookup::IsbnLookup(this);
    IsbnLookup1->setObjectName(QStringLiteral("IsbnLookup1"));

    // A machine without sound (a server, a test) goes on silently.
    initScanResources();
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        const char *files[] = {"qrc:/scan/owned.wav", "qrc:/scan/new.wav", "qrc:/scan/notfound.wav"};
        for (int i = 0; i < 3; ++i) {
            sounds_[i] = new QSoundEffect(this);
            sounds_[i]->setSource(QUrl(QString::fromLatin1(files[i])));
        }
    }
    CheckBox1->setChecked(lookup::consent().value_or(false));
    Button3->setEnabled(false);
    fillPlaces();

    onEvent(Edit1, &QLineEdit::returnPressed, this, [this] { Edit1Enter(Edit1); });
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    onEvent(Button4, &QPushButton::clicked, this, [this] { Close(); });
    onEvent(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(CheckBox1); });
    connect(IsbnLookup1, &lookup::IsbnLookup::finished, this,
            [this](const QString &isbn13, const lookup::Answer &answer) {
                guarded([&] { lookupFinished(isbn13, answer); });
            });
    setEscapeButton(Button4);
    tellChosenItem(ComboBox1);
    tellCurrentRow(ListBox1);
    Edit1->setFocus();
}

sqlite3 *ScanWindow::catalogueHandle() const
{
    if (!Form1->ADOConnection1->Connected())
        Form1->ADOConnection1->Open();
    return Form1->ADOConnection1->handle();
}

void ScanWindow::fillPlaces()
{
    sqlite3 *db = catalogueHandle();
    const QString doing = QStringLiteral("прочитать места");
    const catalogue::Statement places = catalogue::prepare(db, "SELECT IDPlace, Place FROM Place ORDER BY Place", doing);
    while (catalogue::step(db, places.get(), doing))
        ComboBox1->addItem(catalogue::columnText(places.get(), 1), sqlite3_column_int64(places.get(), 0));
}

void ScanWindow::Edit1Enter(QObject *)
{
    const QString text = Edit1->text();
    Edit1->clear();
    if (text.trimmed().isEmpty())
        return;
    QString why;
    const std::optional<catalogue::Isbn> isbn = catalogue::parseIsbn(text, &why);
    if (!isbn) {
        tell(QStringLiteral("Это не ISBN: «%1». %2").arg(text, why), NotFound);
        return;
    }
    if (seen_.contains(isbn->isbn13)) {
        tell(QStringLiteral("ISBN %1 уже отсканирован в этот раз.").arg(isbn->typed), Owned);
        return;
    }
    scanned(*isbn);
    // Only once it is listed: a scan that failed (a busy catalogue) can be repeated.
    seen_.insert(isbn->isbn13);
}

void ScanWindow::scanned(const catalogue::Isbn &isbn)
{
    Line line;
    line.isbn = isbn;
    sqlite3 *db = catalogueHandle();
    const QList<catalogue::OwnedBook> owned = catalogue::ownedBooks(db, isbn.isbn13);
    if (!owned.isEmpty()) {
        line.kind = Line::Owned;
        line.book.authors = owned.first().author;
        line.book.title = owned.first().title;
        line.place = owned.first().place;
        if (owned.size() > 1)
            line.why = QStringLiteral(" и ещё %1").arg(owned.size() - 1);
    } else if (const std::optional<lookup::Answer> kept = lookup::cachedAnswer(db, isbn.isbn13)) {
        line.kind = kept->kind == lookup::Answer::Found ? Line::New : Line::NotFound;
        line.book = kept->book;
    } else if (lookup::consent().value_or(false)) {
        waiting_ << isbn.isbn13;
    } else {
        line.kind = Line::NotFound;
        line.why = QStringLiteral("поиск в интернете выключен");
    }
    lines_ << line;
    ListBox1->addItem(QString());
    showLine(int(lines_.size()) - 1);
    askNext();
}

// One request at a time: the next number once the last one is answered.
void ScanWindow::askNext()
{
    Button3->setEnabled(IsbnLookup1->busy() || !waiting_.isEmpty());
    if (IsbnLookup1->busy() || waiting_.isEmpty())
        return;
    IsbnLookup1->start(waiting_.first());
    Button3->setEnabled(true);
}

void ScanWindow::lookupFinished(const QString &isbn13, const lookup::Answer &answer)
{
    waiting_.removeOne(isbn13);
    lookup::storeAnswer(catalogueHandle(), isbn13, answer);
    for (int i = 0; i < lines_.size(); ++i) {
        Line &line = lines_[i];
        if (line.kind != Line::Asking || line.isbn.isbn13 != isbn13)
            continue;
        line.kind = answer.kind == lookup::Answer::Found ? Line::New : Line::NotFound;
        line.book = answer.book;
        if (answer.kind != lookup::Answer::Found && answer.kind != lookup::Answer::NotFound)
            line.why = answer.text();
        showLine(i);
    }
    askNext();
}

// Writes the line's text into the list and tells it.
void ScanWindow::showLine(int index)
{
    const Line &line = lines_.at(index);
    QString text;
    Sound sound = NotFound;
    switch (line.kind) {
    case Line::Owned:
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
    case Line::Asking:
        ListBox1->item(index)->setText(QStringLiteral("ищется: %1…").arg(line.isbn.typed));
        return;
    case Line::Added:
        ListBox1->item(index)->setText(
            QStringLiteral("добавлена: %1").arg(bookText(line.book.authors, line.book.title)));
        return;
    }
    ListBox1->item(index)->setText(text);
    ListBox1->scrollToItem(ListBox1->item(index));
    tell(text, sound);
}

// The window's status: shown under the list, given to the screen reader as
// the scan field's description (the field keeps the focus), and heard.
void ScanWindow::tell(const QString &text, Sound sound)
{
    Label3->setText(text);
    Edit1->setAccessibleDescription(text);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(Label3, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    lastSound_ = sound;
    if (QSoundEffect *effect = sounds_[sound])
        effect->play();
}

// Adds the new books found, with their ISBNs, to the chosen place at once.
void ScanWindow::Button1Click(QObject *)
{
    if (ComboBox1->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Выберите место, куда поставить новые книги."));
        ComboBox1->setFocus();
        return;
    }
    QList<catalogue::NewBook> books;
    QList<int> added;
    int withoutAuthor = 0;
    for (int i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_.at(i);
        if (line.kind != Line::New)
            continue;
        if (line.book.authors.isEmpty()) {
            ++withoutAuthor; // the catalogue needs an author: the user adds it by hand
            continue;
        }
        books.append({line.book.authors, line.book.title, line.book.edition(), line.isbn});
        added << i;
    }
    QString text;
    if (!books.isEmpty()) {
        catalogue::addBooks(catalogueHandle(), ComboBox1->currentData().toLongLong(), books);
        for (int i : added) {
            lines_[i].kind = Line::Added;
            showLine(i);
        }
        text = QStringLiteral("Добавлено книг: %1, место «%2».").arg(books.size()).arg(ComboBox1->currentText());
    } else {
        text = QStringLiteral("Новых книг для добавления нет.");
    }
    if (withoutAuthor > 0)
        text += QStringLiteral(" Книг без автора в ответе сервиса: %1 — их не добавлено: добавьте их "
                               "через «Добавить книгу», вписав автора.")
                    .arg(withoutAuthor);
    tell(text, New);
    ShowMessage(text);
}

// The numbers not found, one a line, for a search elsewhere.
void ScanWindow::Button2Click(QObject *)
{
    QStringList numbers;
    for (const Line &line : std::as_const(lines_)) {
        if (line.kind == Line::NotFound)
            numbers << line.isbn.typed;
    }
    QGuiApplication::clipboard()->setText(numbers.join(QLatin1Char('\n')));
    tell(numbers.isEmpty() ? QStringLiteral("Ненайденных книг нет: копировать нечего.")
                           : QStringLiteral("Скопировано номеров: %1.").arg(numbers.size()),
         New);
}

// Stops the lookups: the waiting numbers are listed as not found.
void ScanWindow::Button3Click(QObject *)
{
    const QStringList stopped = waiting_;
    waiting_.clear();
    IsbnLookup1->cancel();
    for (int i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Asking && stopped.contains(lines_[i].isbn.isbn13)) {
            lines_[i].kind = Line::NotFound;
            lines_[i].why = QStringLiteral("поиск отменён");
            showLine(i);
        }
    }
    askNext();
    Edit1->setFocus();
}

// The user's answer to the lookup question, changed here.
void ScanWindow::CheckBox1Click(QObject *)
{
    lookup::setConsent(CheckBox1->isChecked());
}

// The lookup question, if it was never answered, comes as the window opens:
// asked at the first scan, it would take the next scan's Enter as its answer.
void ScanWindow::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    if (!lookup::consent())
        QTimer::singleShot(0, this, [this] {
            guarded([this] {
                CheckBox1->setChecked(lookupAllowed(this));
                activateWindow();
                Edit1->setFocus();
            });
        });
}

void ScanWindow::hideEvent(QHideEvent *event)
{
    waiting_.clear();
    IsbnLookup1->cancel();
    TForm::hideEvent(event);
}
