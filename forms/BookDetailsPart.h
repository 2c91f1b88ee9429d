#pragma once
// The book editor's "Подробно" part: the series or set with the book's
// number there, the imprint, the people beside the author by role, the
// labels, whether the book is read and wanted, and its cover. It shows a book's details
// and reads back what was typed; the editor saves them with the book.

#include "Book.h"

#include <QWidget>

#include <memory>

class CoverBox;

namespace Ui {
class BookDetailsPartDesign;
}

class BookDetailsPart : public QWidget
{
    Q_OBJECT
public:
    explicit BookDetailsPart(QWidget *parent = nullptr);
    ~BookDetailsPart() override;

    // The names the series and label fields complete.
    void setKnownNames(const QStringList &series, const QStringList &labels);
    void showFacts(const catalogue::BookFacts &facts);
    // The details as typed into `facts` (its ISBN and what the part does not
    // show are left as they are); a person or label typed but not yet added
    // counts as added. "" when they can be kept; otherwise why not, naming
    // the field, and `field` is where to put it right.
    QString readFacts(catalogue::BookFacts &facts, QWidget *&field) const;

    // The imprint's fields that are empty, from `facts`; gives the captions
    // of those it filled.
    QStringList fillEmptyImprint(const catalogue::BookFacts &facts);

    // The book's cover beside the details; `folder` the covers' folder, ""
    // when the catalogue keeps none.
    CoverBox *coverBox() const { return cover_; }
    void setCoverFolder(const QString &folder);

    QWidget *firstField() const;
    QWidget *lastField() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addPerson();
    void removePerson();
    void addLabel();
    void removeLabel();
    void addPersonRow(const catalogue::BookPerson &person);

    std::unique_ptr<Ui::BookDetailsPartDesign> ui;
    CoverBox *cover_;
};
