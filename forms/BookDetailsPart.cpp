/*
 * Moves a book's details between a BookFacts and the form's widgets, in both directions. showFacts
 * fills every widget from one book, the user edits, and readFacts gathers the result, has
 * catalogue::checkFacts judge it and points at the field to correct. People and labels live only
 * in their list widgets while editing: the buttons and the keys caught by eventFilter both lead to
 * the same add and remove methods. A number of 0 and an empty field stand for each other both
 * ways.
 */
#include "BookDetailsPart.h"
#include "ui_BookDetailsPart.h"

#include "BookFields.h"
#include "CoverBox.h"
#include "Catalogue.h"
#include "widgets/Forms.h"

#include <QCompleter>
#include <QLabel>
#include <QKeyEvent>
#include <QStringListModel>

namespace {

using catalogue::BookField;

// A whole number typed into a field: 0 for nothing typed; false for another text.
bool wholeNumber(const QString &typed, int &number)
{
    // Set first, so that an empty field gives 0, the value showFacts displays as an empty field.
    number = 0;
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return true;
    bool whole = false;
    number = text.toInt(&whole);
    // A typed 0 is refused, since "nothing" is said by leaving the field empty: " 12 " gives 12,
    // while "0", "-3", "12a" and a number too large for int give false. After false, `number` is
    // not to be used: for "-3" it holds -3.
    return whole && number > 0;
}

// The refusal names the field by its caption and quotes the text as typed, without the outer
// spaces.
QString notANumber(BookField field, const QString &typed)
{
    return QStringLiteral("в поле «%1» не целое положительное число: «%2»")
        .arg(catalogue::bookField(field).caption, typed.trimmed());
}

// The parent owns both the completer and its model. The model starts empty and is filled by
// setKnownNames, which casts it back to QStringListModel, so the type made here and the cast there
// must change together.
QCompleter *completerFor(QObject *parent)
{
    auto *completer = new QCompleter(new QStringListModel(parent), parent);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in a name, not only at its start: "мир" also offers "Весь мир".
    completer->setFilterMode(Qt::MatchContains);
    return completer;
}

} // namespace

BookDetailsPart::BookDetailsPart(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::BookDetailsPartDesign>())
{
    ui->setupUi(this);
    // Its window places it (beside the whole book); the part reads it.
    cover_ = new CoverBox(this);
    cover_->setObjectName(QStringLiteral("coverBox"));
    // Each caption whole, whatever font the system gives.
    for (QLabel *label : findChildren<QLabel *>())
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()));
    for (QPushButton *button : findChildren<QPushButton *>()) {
        // The widest line decides, not the sum of both lines, which would make a two-line button
        // far too wide.
        int widest = 0; // a caption may take two lines
        for (const QString &line : button->text().split(QLatin1Char('\n')))
            widest = std::max(widest, button->fontMetrics().horizontalAdvance(line));
        button->setMinimumWidth(widest + 16);
    }
    ui->roleBox->addItems(catalogue::bookRoles());
    // Each item carries the enum's value as its data. showFacts and readFacts go by that data and
    // not by the position, so the order here can change freely.
    for (const catalogue::Reading reading :
         {catalogue::Reading::Unread, catalogue::Reading::Reading, catalogue::Reading::Read})
        ui->readingBox->addItem(catalogue::readingWord(reading), int(reading));
    ui->peopleList->setHeaderLabels({QStringLiteral("Роль"), QStringLiteral("Фамилия, имя")});
    ui->peopleList->setColumnWidth(0, 140);
    ui->seriesBox->setCompleter(completerFor(this));
    // A new series typed here stays as the field's text; Enter does not put it into the drop-down
    // list.
    ui->seriesBox->setInsertPolicy(QComboBox::NoInsert);
    ui->seriesBox->lineEdit()->setMaxLength(catalogue::bookField(BookField::Series).limit);
    ui->labelEdit->setCompleter(completerFor(this));
    // Enter in a name field adds it, as its button does; it never saves the book.
    ui->personEdit->installEventFilter(this);
    // The filter serves two kinds of widget: the name fields for Enter, the two lists for Delete.
    ui->labelEdit->installEventFilter(this);
    ui->peopleList->installEventFilter(this);
    ui->labelsList->installEventFilter(this);

    onEvent(ui->addPersonButton, &QPushButton::clicked, this, [this] { addPerson(); });
    onEvent(ui->removePersonButton, &QPushButton::clicked, this, [this] { removePerson(); });
    onEvent(ui->addLabelButton, &QPushButton::clicked, this, [this] { addLabel(); });
    onEvent(ui->removeLabelButton, &QPushButton::clicked, this, [this] { removeLabel(); });
}

// Defined here because the header only declares Ui::BookDetailsPartDesign, and unique_ptr needs
// the complete type to delete it.
BookDetailsPart::~BookDetailsPart() = default;

void BookDetailsPart::setKnownNames(const QStringList &series, const QStringList &labels)
{
    // Clearing and refilling an editable combo box changes its text, so what the user has typed is
    // kept aside and put back after the names are in.
    const QString typed = ui->seriesBox->currentText();
    ui->seriesBox->clear();
    ui->seriesBox->addItems(series);
    ui->seriesBox->setEditText(typed);
    qobject_cast<QStringListModel *>(ui->seriesBox->completer()->model())->setStringList(series);
    qobject_cast<QStringListModel *>(ui->labelEdit->completer()->model())->setStringList(labels);
}

void BookDetailsPart::showFacts(const catalogue::BookFacts &facts)
{
    ui->seriesBox->setEditText(facts.series);
    ui->volumeEdit->setText(facts.volume);
    // A stored 0 is shown as an empty field; a literal "0" would be refused by wholeNumber on
    // reading back.
    ui->volumesEdit->setText(facts.seriesVolumes ? QString::number(facts.seriesVolumes) : QString());
    ui->cityEdit->setText(facts.city);
    ui->publisherEdit->setText(facts.publisher);
    ui->yearEdit->setText(facts.year ? QString::number(facts.year) : QString());
    ui->pagesEdit->setText(facts.pages ? QString::number(facts.pages) : QString());
    ui->languageEdit->setText(facts.language);
    ui->peopleList->clear();
    for (const catalogue::BookPerson &person : facts.people)
        addPersonRow(person);
    // Emptied together with the lists: readFacts counts text left in the name fields as a person
    // or label of the book, so leftovers would pass from one book to the next.
    ui->personEdit->clear();
    ui->labelsList->clear();
    ui->labelsList->addItems(facts.labels);
    ui->labelEdit->clear();
    ui->readingBox->setCurrentIndex(ui->readingBox->findData(int(facts.reading)));
    ui->wantedCheck->setChecked(facts.wanted);
    cover_->showCover(facts.cover);
}

void BookDetailsPart::setCoverFolder(const QString &folder)
{
    cover_->setFolder(folder);
}

// Writes into `facts` as it goes, so after a refusal they are already partly changed and are not
// to be kept. `field` is set only when a refusal is returned.
QString BookDetailsPart::readFacts(catalogue::BookFacts &facts, QWidget *&field) const
{
    facts.series = ui->seriesBox->currentText().trimmed();
    facts.volume = ui->volumeEdit->text().trimmed();
    facts.city = ui->cityEdit->text().trimmed();
    facts.publisher = ui->publisherEdit->text().trimmed();
    facts.language = ui->languageEdit->text().trimmed();
    // The pointers lead into `facts`, so wholeNumber stores each value in place. The order is also
    // the order of complaint: with both the year and the pages wrong, the year is named first.
    const std::pair<QLineEdit *, std::pair<BookField, int *>> numbers[] = {
        {ui->volumesEdit, {BookField::SeriesVolumes, &facts.seriesVolumes}},
        {ui->yearEdit, {BookField::Year, &facts.year}},
        {ui->pagesEdit, {BookField::Pages, &facts.pages}},
    };
    for (const auto &[edit, target] : numbers) {
        if (!wholeNumber(edit->text(), *target.second)) {
            field = edit;
            return notANumber(target.first, edit->text());
        }
    }
    // The list comes with the people the book had before; without clearing, each reading would
    // append them all again.
    facts.people.clear();
    for (int row = 0; row < ui->peopleList->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = ui->peopleList->topLevelItem(row);
        facts.people.append({item->text(0), item->text(1)});
    }
    if (!ui->personEdit->text().trimmed().isEmpty())
        facts.people.append({ui->roleBox->currentText().trimmed(), ui->personEdit->text().trimmed()});
    facts.labels.clear();
    for (int row = 0; row < ui->labelsList->count(); ++row)
        facts.labels << ui->labelsList->item(row)->text();
    if (!ui->labelEdit->text().trimmed().isEmpty())
        facts.labels << ui->labelEdit->text().trimmed();
    facts.reading = catalogue::Reading(ui->readingBox->currentData().toInt());
    facts.wanted = ui->wantedCheck->isChecked();
    facts.cover = cover_->coverName();

    const QString refused = catalogue::checkFacts(facts);
    if (refused.isEmpty())
        return {};
    // The field the refusal is about, by the words it names it with.
    const std::pair<const char *, QWidget *> places[] = {
        {"год", ui->yearEdit},           {"страниц", ui->pagesEdit},       {"номер в серии", ui->volumeEdit},
        {"томов", ui->volumesEdit},      {"серии", ui->seriesBox},         {"город", ui->cityEdit},
        {"издательство", ui->publisherEdit}, {"язык", ui->languageEdit},   {"метк", ui->labelEdit},
        {"участник", ui->personEdit},
    };
    // Where the refusal has none of the words below, the series field is given, so the caller
    // still gets a widget.
    field = ui->seriesBox;
    // The first match wins, so the order of `places` matters: "номер в серии" also contains
    // "серии" and has to stand before it, or a bad volume would lead to the series box. "метк" is
    // a stem, to match the word in its different endings.
    for (const auto &[words, widget] : places) {
        if (refused.contains(QString::fromUtf8(words))) {
            field = widget;
            break;
        }
    }
    return refused;
}

// What the user has typed is never overwritten: with a year already in its field, only the other
// empty fields are filled. The captions come back in the order of the calls below.
QStringList BookDetailsPart::fillEmptyImprint(const catalogue::BookFacts &facts)
{
    QStringList filled;
    const auto fill = [&filled](QLineEdit *edit, const QString &value, BookField field) {
        if (edit->text().trimmed().isEmpty() && !value.isEmpty()) {
            edit->setText(value);
            filled << QStringLiteral("«%1»").arg(catalogue::caption(field));
        }
    };
    // An unknown number, 0, becomes "", which `fill` skips, so it is not reported as filled.
    const auto number = [](int value) { return value ? QString::number(value) : QString(); };
    fill(ui->publisherEdit, facts.publisher, BookField::Publisher);
    fill(ui->yearEdit, number(facts.year), BookField::Year);
    fill(ui->pagesEdit, number(facts.pages), BookField::Pages);
    fill(ui->cityEdit, facts.city, BookField::City);
    return filled;
}

QWidget *BookDetailsPart::firstField() const
{
    return ui->seriesBox;
}

QWidget *BookDetailsPart::lastField() const
{
    return ui->wantedCheck;
}

bool BookDetailsPart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    // The cast holds only because every event but KeyPress has been sent on above.
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter in an empty field is not taken here and goes on to the field as usual. Returning true
    // ends the key's way, so nothing else acts on the same press.
    if (enter && watched == ui->personEdit && !ui->personEdit->text().trimmed().isEmpty()) {
        guarded([this] { addPerson(); });
        return true;
    }
    if (enter && watched == ui->labelEdit && !ui->labelEdit->text().trimmed().isEmpty()) {
        guarded([this] { addLabel(); });
        return true;
    }
    if (key == Qt::Key_Delete && watched == ui->peopleList) {
        guarded([this] { removePerson(); });
        return true;
    }
    if (key == Qt::Key_Delete && watched == ui->labelsList) {
        guarded([this] { removeLabel(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BookDetailsPart::addPersonRow(const catalogue::BookPerson &person)
{
    // Building the item with the tree as its parent appends it and gives the tree ownership.
    // Column 0 is the role and column 1 the name, as readFacts takes them.
    auto *item = new QTreeWidgetItem(ui->peopleList, {person.role, person.name});
    ui->peopleList->setCurrentItem(item);
}

void BookDetailsPart::addPerson()
{
    const QString name = catalogue::cleanName(ui->personEdit->text());
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("Введите фамилию и имя участника, затем нажмите «Добавить»."));
        ui->personEdit->setFocus();
        return;
    }
    addPersonRow({catalogue::cleanName(ui->roleBox->currentText()), name});
    // Only the name is emptied; the role stays chosen, so several people of one role can be
    // entered in a row.
    ui->personEdit->clear();
    ui->personEdit->setFocus();
}

void BookDetailsPart::removePerson()
{
    // Deleting the item also takes it out of the tree. With no current row the pointer is null and
    // nothing happens.
    delete ui->peopleList->currentItem();
}

void BookDetailsPart::addLabel()
{
    const QString name = catalogue::cleanName(ui->labelEdit->text());
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("Введите название метки, затем нажмите «Добавить метку»."));
        ui->labelEdit->setFocus();
        return;
    }
    // A label the book has already is not added twice, however it is written.
    for (int row = 0; row < ui->labelsList->count(); ++row)
        if (catalogue::foldedName(ui->labelsList->item(row)->text()) == catalogue::foldedName(name)) {
            // The label already there is made current, which shows the user why no new row
            // appeared.
            ui->labelsList->setCurrentRow(row);
            ui->labelEdit->clear();
            return;
        }
    ui->labelsList->addItem(name);
    ui->labelsList->setCurrentRow(ui->labelsList->count() - 1);
    ui->labelEdit->clear();
    ui->labelEdit->setFocus();
}

void BookDetailsPart::removeLabel()
{
    delete ui->labelsList->currentItem();
}
