#include "Unit2.h"
#include "RowIdentity.h"

#include "Unit1.h"
#include "Unit3.h"

#include "Book.h"
#include "CoverBox.h"
#include "CoverStore.h"
#include "LookupConsent.h"
#include "widgets/ScreenReader.h"
#include "CatalogueStatements.h"
#include "SameBook.h"
#include "WriteTransaction.h"
#include "data/UserSettings.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

TForm2 *Form2 = nullptr;

TForm2::TForm2(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    // The captions are the fields' own, as the list and the messages name them.
    using enum catalogue::BookField;
    const std::pair<QLabel *, catalogue::BookField> captioned[] = {
        {Label1, Author}, {Label2, Title}, {Label3, Place}, {Label4, Note}, {Label5, Isbn}};
    for (const auto &[label, field] : captioned) {
        label->setText(catalogue::caption(field));
        fitLabelBeforeField(label);
    }

    // The designed size is the one Unit2.ui gives.
    setBorderStyle(bsSingle);
    setPosition(poScreenCenter);

    ADOQuery1 = new TADOQuery(this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    if (Form1)
        ADOQuery1->setConnection(Form1->ADOConnection1);
    ADOQuery1->SQL->Add(catalogue::placePickerStatement());
    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->setDataSet(ADOQuery1);
    IsbnLookup1 = new lookup::IsbnLookup(this);
    IsbnLookup1->setObjectName(QStringLiteral("IsbnLookup1"));
    CoverLookup1 = new lookup::CoverLookup(this);
    CoverLookup1->setObjectName(QStringLiteral("CoverLookup1"));
    buildDetails();

    connectHandlers();
}

namespace {

const QString detailsOpenKey = QStringLiteral("editor/detailsOpen");
constexpr int detailsHeight = 350;
// The cover's column right of everything, shown with the details.
constexpr int coverColumn = 156;

} // namespace

QSize TForm2::openSize()
{
    return closedSize() + QSize(coverColumn, detailsHeight);
}

// "Подробно" in the free corner left of the buttons, the part below the
// designed window and the cover right of both; after the designed controls
// in the tab order.
void TForm2::buildDetails()
{
    ButtonDetails = new QPushButton(QStringLiteral("&Подробно"), this);
    ButtonDetails->setObjectName(QStringLiteral("ButtonDetails"));
    ButtonDetails->setCheckable(true);
    ButtonDetails->setAutoDefault(false);
    ButtonDetails->setGeometry(16, 167, 90, 25);
    ButtonDetails->setAccessibleDescription(
        QStringLiteral("Серия и том, выходные данные, участники, метки, чтение: показать или скрыть"));
    fitButtonText(ButtonDetails);
    Details = new BookDetailsPart(this);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setGeometry(0, closedSize().height(), closedSize().width(), detailsHeight);
    setTabOrder(Button4, ButtonDetails);
    setTabOrder(ButtonDetails, Details->firstField());
    // The cover beside the whole book, its top level with the author's field.
    CoverBox *cover = Details->coverBox();
    cover->setParent(this);
    cover->setGeometry(closedSize().width() + 6, 10, coverColumn - 16, closedSize().height() + detailsHeight - 20);
    setTabOrder(Details->lastField(), cover->firstField());
    showDetails(userSettings()->value(detailsOpenKey, false).toBool());
}

void TForm2::showDetails(bool open)
{
    ButtonDetails->setChecked(open);
    Details->setVisible(open);
    Details->coverBox()->setVisible(open);
    const QSize size = open ? openSize() : closedSize();
    setClientSize(size.width(), size.height());
}

void TForm2::ButtonDetailsClick(QObject *)
{
    const bool open = ButtonDetails->isChecked();
    showDetails(open);
    userSettings()->setValue(detailsOpenKey, open);
    if (open)
        Details->firstField()->setFocus();
}

void TForm2::connectHandlers()
{
    onEvent(ComboBox1, &TComboBox::DropDown, this, [this] { ComboBox1DropDown(ComboBox1); });
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    onEvent(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    onEvent(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    onEvent(Button4, &QPushButton::clicked, this, [this] { Button4Click(Button4); });
    onEvent(ButtonDetails, &QPushButton::clicked, this, [this] { ButtonDetailsClick(ButtonDetails); });
    connect(IsbnLookup1, &lookup::IsbnLookup::finished, this,
            [this](const QString &isbn13, const lookup::Answer &answer) {
                guarded([&] { lookupFinished(isbn13, answer); });
            });
    connect(CoverLookup1, &lookup::CoverLookup::finished, this,
            [this](const QString &, const lookup::CoverAnswer &answer) {
                guarded([&] { coverLookupFinished(answer); });
            });
}

// Refills the place list just before it opens. The query is reopened before
// the items are cleared, so when the places cannot be read the list keeps
// what it had.
void TForm2::ComboBox1DropDown(QObject *)
{
    ADOQuery1->Close();
    ADOQuery1->Open();
    ComboBox1->clear();
    for (ADOQuery1->First(); !ADOQuery1->Eof(); ADOQuery1->Next())
        ComboBox1->addItem(ADOQuery1->FieldByName(QStringLiteral("Place"))->AsString());
    // Filling selects the first item by itself; nothing is chosen yet.
    ComboBox1->setCurrentIndex(-1);
    ADOQuery1->Close();
}

// Save.
void TForm2::Button1Click(QObject *)
{
    std::optional<catalogue::Isbn> isbn;
    catalogue::BookFacts facts;
    if (!requiredFieldsGiven() || !readIsbn(isbn) || !readDetails(isbn, facts))
        return;
    const QString mode = Caption();
    const bool adding = mode == addCaption();
    const bool changing = mode == changeCaption();
    // The key comes from the list's reader; with an empty list it is empty.
    const qint64 bookKey = changing ? bookKeyFromText(Edit5->text()) : 0;
    if (!findPlaceKey())
        return;
    if ((adding || changing) && !confirmRepeat(adding, bookKey, isbn, facts.volume))
        return;

    // The readers must let go before another statement is loaded.
    Form1->unbindReaders();
    if (adding)
        openNewBook();
    else if (changing && !openChangedBook(bookKey))
        return;
    // A caption of neither mode writes nothing: the editor only closes.
    if (adding || changing)
        writeBook(facts);
    Close();
}

// Author, title and place must be given; only an empty text is missing.
bool TForm2::requiredFieldsGiven()
{
    if (Edit1->text().isEmpty()) {
        ShowMessage(catalogue::emptyFieldMessage(catalogue::BookField::Author));
        return false;
    }
    if (Edit2->text().isEmpty()) {
        ShowMessage(catalogue::emptyFieldMessage(catalogue::BookField::Title));
        return false;
    }
    if (ComboBox1->currentIndex() < 0) {
        ShowMessage(catalogue::emptyFieldMessage(catalogue::BookField::Place));
        return false;
    }
    return true;
}

// The chosen place's key into Edit4, by its short name; the last of equal
// names wins. The picker may still show a name changed or removed since it
// was filled: false then, and the user is told to choose again.
bool TForm2::findPlaceKey()
{
    Edit4->clear();
    bool placeFound = false;
    ADOQuery1->Close();
    ADOQuery1->Open();
    for (ADOQuery1->First(); !ADOQuery1->Eof(); ADOQuery1->Next()) {
        if (ADOQuery1->FieldByName(QStringLiteral("Place"))->AsString() == ComboBox1->currentText()) {
            Edit4->setText(ADOQuery1->FieldByName(QStringLiteral("IDPlace"))->AsString());
            placeFound = true;
        }
    }
    ADOQuery1->Close();
    if (!placeFound)
        ShowMessage(QStringLiteral("Выбранное местоположение не найдено, выберите его заново."));
    return placeFound;
}

// A new row in the main window's query, ready to be written.
void TForm2::openNewBook()
{
    TADOQuery *books = Form1->ADOQuery1;
    books->Close();
    books->SQL->Clear();
    books->SQL->Add(catalogue::newBookStatement());
    books->Open();
    books->Insert();
}

// The book being changed in the main window's query, ready to be written.
// False when nothing is to be written: the book was deleted meanwhile and the
// user does not add it back, or it was changed meanwhile.
bool TForm2::openChangedBook(qint64 bookKey)
{
    std::optional<BookValues> now = Form1->openBook(bookKey);
    if (!now) {
        // The list behind the question shows the catalogue as it is now.
        Form1->N9Click(this);
        if (!askToAddDeletedBook())
            return false;
        Form1->unbindReaders();
        now = Form1->openBook(bookKey);
    }
    if (now && changedMeanwhile(*now, bookKey))
        return false;
    // Without a row, Edit starts a new one: the deleted book is added anew.
    Form1->ADOQuery1->Edit();
    return true;
}

// True, once the user is shown the book as it is now, when another copy of
// the program changed it (or its ISBN) since the editor opened it.
bool TForm2::changedMeanwhile(const BookValues &now, qint64 bookKey)
{
    const catalogue::BookFacts factsNow = catalogue::readFacts(Form1->ADOQuery1->Connection()->handle(), bookKey);
    if (now == opened_ && factsNow == openedFacts_ && Edit5->text() == openedKey_)
        return false;
    // A second save compares against what is shown now.
    openedKey_ = Edit5->text();
    opened_ = now;
    openedFacts_ = factsNow;
    QStringList shown = describeBook(now);
    if (!factsNow.isbn.isEmpty())
        shown << QStringLiteral("ISBN: ") + factsNow.isbn;
    shown << catalogue::describeFacts(factsNow);
    Form1->showAfterRebuild(
        QStringLiteral("Книгу изменили в другом окне программы, пока она была открыта "
                       "здесь. Ваши изменения не записаны.\n\nСейчас в каталоге:\n%1\n\n"
                       "Чтобы записать введённое вместо этого, нажмите «Сохранить» ещё "
                       "раз; чтобы оставить книгу как есть, нажмите «Отмена».")
            .arg(shown.join(QLatin1Char('\n'))));
    return true;
}

// The ISBN and the details as typed, on what the book had that the editor
// does not show. False, the field named and in focus, when a detail is refused.
bool TForm2::readDetails(const std::optional<catalogue::Isbn> &isbn, catalogue::BookFacts &facts)
{
    facts = Caption() == changeCaption() ? openedFacts_ : catalogue::BookFacts();
    facts.isbn = isbn ? isbn->typed : QString();
    QWidget *field = nullptr;
    QString refused = Details->readFacts(facts, field);
    sqlite3 *db = Form1->ADOConnection1->handle();
    if (refused.isEmpty() && catalogue::hasDetails(facts) && db && !catalogue::keepsDetails(db)) {
        refused = QStringLiteral("каталог ещё не переведён на версию, в которой хранятся серии, метки и "
                                 "выходные данные; сотрите их или переведите каталог (он переводится при "
                                 "запуске, когда рядом есть место для резервной копии)");
        field = Details->firstField();
    }
    if (refused.isEmpty())
        return true;
    if (!ButtonDetails->isChecked())
        showDetails(true);
    ShowMessage(QStringLiteral("Книга не записана: %1. Исправьте это в части «Подробно».").arg(refused));
    if (field)
        field->setFocus();
    return false;
}

// The typed values into the row the main window's query holds.
void TForm2::writeBook(const catalogue::BookFacts &facts)
{
    TADOQuery *dataSet = Form1->DataSource1->DataSet();
    dataSet->FieldByName(QStringLiteral("Avtor"))->setAsString(Edit1->text());
    dataSet->FieldByName(QStringLiteral("Name"))->setAsString(Edit2->text());
    dataSet->FieldByName(QStringLiteral("Place"))->setAsString(Edit4->text());
    dataSet->FieldByName(QStringLiteral("Des"))->setAsString(Edit3->text());
    // The book and its ISBN are written together or not at all.
    sqlite3 *db = dataSet->Connection()->handle();
    catalogue::WriteTransaction transaction(db, QStringLiteral("записать книгу"),
                                            catalogue::WriteTransaction::Lock::AtFirstWrite);
    dataSet->Post();
    const QString written = dataSet->FieldByName(QStringLiteral("IDKey"))->AsString();
    catalogue::writeFacts(db, bookKeyFromText(written), facts);
    // Recorded at once, with the time of the save, for a merge on another computer.
    identity::touch(db, identity::Book, bookKeyFromText(written));
    transaction.commit();
    // The list shows the book just written selected, a new one too.
    Form1->keepPlace(written);
}

void TForm2::setOpenedBook(const QString &key, const BookValues &values)
{
    openedKey_ = key;
    opened_ = values;
    bool whole = false;
    const qint64 book = key.toLongLong(&whole);
    sqlite3 *db = Form1 ? Form1->ADOConnection1->handle() : nullptr;
    openedFacts_ = whole && db ? catalogue::readFacts(db, book) : catalogue::BookFacts();
    Edit6->setText(openedFacts_.isbn);
    Details->showFacts(openedFacts_);
}

// The ISBN field: empty is no ISBN; a text that is no ISBN is refused; a
// wrong check digit is only warned about, since misprinted numbers stand on
// real books. False when the user is to correct it.
bool TForm2::readIsbn(std::optional<catalogue::Isbn> &isbn)
{
    isbn.reset();
    if (Edit6->text().trimmed().isEmpty())
        return true;
    QString why;
    isbn = catalogue::parseIsbn(Edit6->text(), &why);
    if (!isbn) {
        ShowMessage(QStringLiteral("Книга не записана: в поле ISBN не номер ISBN. %1\n\n"
                                   "Исправьте номер или сотрите его.")
                        .arg(why));
        Edit6->setFocus();
        return false;
    }
    if (isbn->checkDigitOk)
        return true;
    QMessageBox question(QMessageBox::Warning, Application->Title(),
                         catalogue::checkDigitWarning() + QStringLiteral(".\n\nISBN: ") + Edit6->text(),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.button(QMessageBox::Yes)->setText(QStringLiteral("Сохранить как есть"));
    question.button(QMessageBox::No)->setText(QStringLiteral("Исправить"));
    question.setInformativeText(QStringLiteral("Бывают книги с опечаткой в ISBN: если номер на "
                                               "книге именно такой, сохраните его как есть."));
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    question.setWindowModality(Qt::ApplicationModal);
    if (question.exec() == QMessageBox::Yes)
        return true;
    Edit6->setFocus();
    return false;
}

// The book being changed was deleted meanwhile: it comes back only if the
// user says so.
bool TForm2::askToAddDeletedBook()
{
    return ask(QStringLiteral("Эту книгу удалили в другом окне программы, пока она была "
                              "открыта здесь.\n\nДобавить её в каталог снова, как новую "
                              "книгу с введёнными значениями?"),
               QStringLiteral("Добавить снова"), QStringLiteral("Не добавлять"));
}

// A book the catalogue already has is added again, or a change makes a book
// the same as another, only when the user says so. A change that keeps the
// book's author, title and ISBN as they were asks nothing: its copies were
// there before.
bool TForm2::confirmRepeat(bool adding, qint64 bookKey, const std::optional<catalogue::Isbn> &isbn,
                           const QString &volume)
{
    const samebook::Identity typed{Edit1->text(), Edit2->text(), isbn ? isbn->isbn13 : QString(), volume};
    const std::optional<catalogue::Isbn> openedIsbn = catalogue::parseIsbn(openedFacts_.isbn);
    if (!adding && Edit5->text() == openedKey_
        && samebook::keyOf(typed.author, typed.title, volume)
               == samebook::keyOf(opened_.author, opened_.title, openedFacts_.volume)
        && typed.isbn == (openedIsbn ? openedIsbn->isbn13 : QString()))
        return true;
    const std::vector<samebook::Copy> copies = samebook::copiesOf(*Form1->ADOConnection1, typed, bookKey);
    if (copies.empty())
        return true;
    QStringList named;
    constexpr std::size_t shown = 5;
    for (std::size_t i = 0; i < copies.size() && i < shown; ++i)
        named << samebook::describe(copies[i]);
    if (copies.size() > shown)
        named << QStringLiteral("и ещё %1").arg(copies.size() - shown);
    // One copy on the question's line, several each on a line of its own.
    const auto question = [&named](const QString &lead, const QString &asked) {
        return named.size() == 1 ? QStringLiteral("%1: %2. %3").arg(lead, named.first(), asked)
                                 : QStringLiteral("%1:\n%2.\n\n%3").arg(lead, named.join(QStringLiteral(";\n")), asked);
    };
    if (adding)
        return ask(question(QStringLiteral("Эта книга уже есть"), QStringLiteral("Добавить ещё один экземпляр?")),
                   QStringLiteral("Добавить ещё"), QStringLiteral("Не добавлять"));
    return ask(question(QStringLiteral("Такая книга уже есть"), QStringLiteral("Сохранить всё равно?")),
               QStringLiteral("Сохранить"), QStringLiteral("Вернуться к правке"));
}

// A question whose safe answer, the one that writes nothing, has the focus
// and Escape.
bool TForm2::ask(const QString &text, const QString &yes, const QString &no)
{
    QMessageBox question(QMessageBox::Question, Application->Title(), text, QMessageBox::Yes | QMessageBox::No,
                         this);
    question.setObjectName(QStringLiteral("EditorQuestion"));
    question.button(QMessageBox::Yes)->setText(yes);
    question.button(QMessageBox::No)->setText(no);
    question.setDefaultButton(QMessageBox::No);
    question.setEscapeButton(QMessageBox::No);
    question.setWindowModality(Qt::ApplicationModal);
    return question.exec() == QMessageBox::Yes;
}

// Cancel.
void TForm2::Button2Click(QObject *)
{
    Close();
}

// A new place, from the places window opened ready for it.
void TForm2::Button3Click(QObject *)
{
    Form3->Button1Click(this);
    Form3->Button2Click(this);
    Form3->ShowModal();
}

// Every showing starts in "Автор", whatever had the focus when the editor was
// last closed: with the previous book's values still in the fields, a
// remembered "Сохранить" would let one Enter save a duplicate.
void TForm2::showEvent(QShowEvent *event)
{
    if (sqlite3 *db = Form1 ? Form1->ADOConnection1->handle() : nullptr) {
        Details->setKnownNames(catalogue::seriesNames(db), catalogue::labelNames(db));
        Details->setCoverFolder(catalogue::keepsCovers(db) ? covers::folderOf(Form1->cataloguePath()) : QString());
    }
    Edit1->setFocus();
    TForm::showEvent(event);
}

// Looks the book up by its ISBN, or stops the lookup that runs.
void TForm2::Button4Click(QObject *)
{
    if (IsbnLookup1->busy()) {
        IsbnLookup1->cancel();
        return;
    }
    QString why;
    const std::optional<catalogue::Isbn> isbn = catalogue::parseIsbn(Edit6->text(), &why);
    if (!isbn) {
        ShowMessage(QStringLiteral("Искать нечего: в поле ISBN не номер ISBN. %1").arg(why));
        Edit6->setFocus();
        return;
    }
    if (!lookupAllowed(this)) {
        ShowMessage(QStringLiteral("Поиск книг в интернете выключен. Включить его можно в окне "
                                   "«Сканировать книги» (меню «Каталог»)."));
        return;
    }
    sqlite3 *db = Form1->ADOConnection1->handle();
    if (db) {
        if (const std::optional<lookup::Answer> kept = lookup::cachedAnswer(db, isbn->isbn13)) {
            lookupFinished(isbn->isbn13, *kept);
            return;
        }
    }
    IsbnLookup1->start(isbn->isbn13);
    Button4->setText(QStringLiteral("Отмена"));
    Button4->setAccessibleDescription(QStringLiteral("Остановить поиск по ISBN"));
}

void TForm2::lookupFinished(const QString &isbn13, const lookup::Answer &answer)
{
    Button4->setText(QStringLiteral("Найти по ISBN"));
    Button4->setAccessibleDescription(
        QStringLiteral("Заполнить пустые поля по номеру ISBN из сервиса Open Library"));
    if (answer.kind == lookup::Answer::Cancelled)
        return;
    if (sqlite3 *db = Form1->ADOConnection1->handle())
        lookup::storeAnswer(db, isbn13, answer);
    if (answer.kind == lookup::Answer::Found) {
        // The cover is asked too (the consent says so), offered, never put in by itself.
        CoverBox *cover = Details->coverBox();
        if (cover->isEnabled() && !CoverLookup1->busy()) {
            cover->withdrawOffer();
            cover->setLookupNote(QStringLiteral("Ищется обложка…"));
            CoverLookup1->start(isbn13);
        }
        fillFromLookup(answer.book);
    }
    else if (answer.kind == lookup::Answer::NotFound)
        ShowMessage(QStringLiteral("Книга с ISBN %1 не найдена в Open Library. Заполните поля сами.")
                        .arg(isbn13));
    else
        ShowMessage(QStringLiteral("Книга не найдена по ISBN: %1").arg(answer.text()));
}

// Only the empty fields are filled, and the user is told which; nothing is
// saved until "Сохранить".
void TForm2::fillFromLookup(const lookup::FoundBook &found)
{
    QStringList filled;
    const auto fill = [&filled](QLineEdit *edit, const QString &value, const QString &caption) {
        if (edit->text().isEmpty() && !value.isEmpty()) {
            edit->setText(value);
            filled << QStringLiteral("«%1»").arg(caption);
        }
    };
    fill(Edit1, found.authors, catalogue::caption(catalogue::BookField::Author));
    fill(Edit2, found.title, catalogue::caption(catalogue::BookField::Title));
    // The publisher and the year go to the imprint of a catalogue that keeps it.
    sqlite3 *db = Form1->ADOConnection1->handle();
    if (db && catalogue::keepsDetails(db)) {
        catalogue::BookFacts imprint;
        found.imprintInto(imprint);
        const QStringList inDetails = Details->fillEmptyImprint(imprint);
        if (!inDetails.isEmpty() && !ButtonDetails->isChecked())
            showDetails(true);
        filled << inDetails;
    } else {
        fill(Edit3, found.edition(), catalogue::caption(catalogue::BookField::Note));
    }
    QString text = filled.isEmpty()
        ? QStringLiteral("Книга найдена: «%1». Все поля уже заполнены, ничего не изменено.").arg(found.title)
        : QStringLiteral("Книга найдена: «%1». Заполнены поля %2.")
              .arg(found.title, filled.join(QStringLiteral(", ")));
    if (found.authors.isEmpty())
        text += QStringLiteral("\n\nАвтор в ответе сервиса не указан: впишите его сами.");
    if (found.dropped > 0)
        text += QStringLiteral("\n\nИз ответа убраны невидимые и управляющие знаки: %1.").arg(found.dropped);
    if (!filled.isEmpty())
        text += QStringLiteral("\n\nКнига будет записана, когда вы нажмёте «Сохранить».");
    ShowMessage(text);
}

void TForm2::coverLookupFinished(const lookup::CoverAnswer &answer)
{
    CoverBox *cover = Details->coverBox();
    switch (answer.kind) {
    case lookup::CoverAnswer::Found:
        cover->offer(answer.bytes, QStringLiteral("В Open Library есть обложка этой книги."));
        if (!ButtonDetails->isChecked())
            showDetails(true); // the cover's part is where it is offered
        break;
    case lookup::CoverAnswer::Cancelled: cover->withdrawOffer(); break;
    case lookup::CoverAnswer::NotFound:
        cover->setLookupNote(QStringLiteral("В Open Library нет обложки этой книги."));
        break;
    default:
        cover->setLookupNote(QStringLiteral("Обложка не получена: %1").arg(answer.text()));
        break;
    }
    tellResult(this, cover->offered() ? QStringLiteral("Найдена обложка: «Взять обложку» в части обложки.")
                                      : answer.text());
}

// A lookup does not outlive the showing that started it.
void TForm2::hideEvent(QHideEvent *event)
{
    IsbnLookup1->cancel();
    Details->coverBox()->stopPhone(); // the phone page listens only while the editor is open
    CoverLookup1->cancel();
    Details->coverBox()->withdrawOffer();
    TForm::hideEvent(event);
}

void TForm2::FormClose(QObject *)
{
    Form1->N9Click(this);
}
