#pragma once
// The book editor: a book is added or changed here. The caption carries the
// mode: "Добавить книгу" adds a book, "Изменить книгу" changes the one whose
// key is in Edit5.

#include "CatalogueSession.h"
#include "Book.h"
#include "BookDetailsPart.h"
#include "Isbn.h"
#include "IsbnLookup.h"
#include "CoverLookup.h"
#include "ui_Unit2.h"
#include "widgets/DBControls.h"
#include "widgets/Forms.h"
#include "widgets/StdCtrls.h"

// The controls are described in Unit2.ui and are members by their names there:
// Edit1 author, Edit2 title, ComboBox1 the place picked from the list, Button3
// "Добавить" (a new place), Edit3 note, Button1 "Сохранить", Button2 "Отмена",
// Edit6 the ISBN, Button4 "Найти по ISBN" (the empty fields from the lookup
// service; "Отмена" while it asks), Label1…Label5 before the fields; hidden: Edit4 the chosen
// place's key, Edit5 the key of the book being changed. Below them, made here:
// ButtonDetails "Подробно", which opens and closes the details part below
// the designed window (Details), growing the window downward.
class TForm2 : public TForm, public Ui::Form2Design
{
    Q_OBJECT
public:
    explicit TForm2(QWidget *parent = nullptr);

    // The captions that set the mode before the editor is shown.
    static QString addCaption() { return QStringLiteral("Добавить книгу"); }
    static QString changeCaption() { return QStringLiteral("Изменить книгу"); }

    TDataSource *DataSource1;
    TADOQuery *ADOQuery1; // every place, for the picker and the key lookup

    void ComboBox1DropDown(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void FormClose(QObject *Sender) override;

    // The book "Изменить книгу" showed when it opened the editor; its stored
    // ISBN is read here and shown. Its save writes only while the book still
    // holds these values and this ISBN: another copy of the program may have
    // changed or deleted it meanwhile.
    void setOpenedBook(const QString &key, const BookValues &values);

    lookup::IsbnLookup *IsbnLookup1;
    // The cover of the book found, offered in the cover's part.
    lookup::CoverLookup *CoverLookup1;

    QPushButton *ButtonDetails;
    BookDetailsPart *Details;
    void ButtonDetailsClick(QObject *Sender);
    // The window's size with the details part closed (the designed one) and open.
    static QSize closedSize() { return {549, 204}; }
    static QSize openSize();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void connectHandlers();
    // The steps of the save (Button1Click), in their order.
    bool requiredFieldsGiven();
    bool findPlaceKey();
    void openNewBook();
    bool openChangedBook(qint64 bookKey);
    bool changedMeanwhile(const BookValues &now, qint64 bookKey);
    bool readDetails(const std::optional<catalogue::Isbn> &isbn, catalogue::BookFacts &facts);
    void writeBook(const catalogue::BookFacts &facts);
    void buildDetails();
    void showDetails(bool open);
    bool askToAddDeletedBook();
    bool confirmRepeat(bool adding, qint64 bookKey, const std::optional<catalogue::Isbn> &isbn,
                       const QString &volume);
    bool ask(const QString &text, const QString &yes, const QString &no);
    bool readIsbn(std::optional<catalogue::Isbn> &isbn);
    void lookupFinished(const QString &isbn13, const lookup::Answer &answer);
    void fillFromLookup(const lookup::FoundBook &found);
    void coverLookupFinished(const lookup::CoverAnswer &answer);

    QString openedKey_;
    BookValues opened_;
    catalogue::BookFacts openedFacts_;
};

extern TForm2 *Form2;
