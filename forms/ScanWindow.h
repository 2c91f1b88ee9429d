#pragma once
// Cataloguing a shelf: each scanned ISBN (or a typed one and Enter) adds a
// line saying whether the catalogue has the book already, whether the lookup
// service knows it, or neither, with a sound for each; the new books found
// are then added to the chosen place in one go.

#include "BookIsbn.h"
#include "IsbnLookup.h"
#include "ui_ScanWindow.h"
#include "widgets/Forms.h"

#include <QSet>
#include <QStringList>

#include <array>

class QSoundEffect;

// The controls are described in ScanWindow.ui and are members by their names
// there: Edit1 the scan field, ComboBox1 the place for new books, CheckBox1
// whether to ask the lookup service, ListBox1 the lines, Label3 the last line
// (the window's status), Button1 "Добавить в каталог", Button2 "Копировать
// ненайденные", Button3 "Отмена" (stops the lookups), Button4 "Закрыть".
// No default button: Enter belongs to the scan field.
class ScanWindow : public TForm, public Ui::ScanWindowDesign
{
    Q_OBJECT
public:
    explicit ScanWindow(QWidget *parent = nullptr);

    enum Sound { Owned, New, NotFound };
    // The kind of the last line told (and heard, where the machine can play sounds).
    Sound lastSound() const { return lastSound_; }

    lookup::IsbnLookup *IsbnLookup1;

    void Edit1Enter(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void CheckBox1Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Line
    {
        enum Kind { Owned, New, NotFound, Asking, Added } kind = Asking;
        catalogue::Isbn isbn;
        lookup::FoundBook book; // for Owned: the catalogue's author and title
        QString place;          // for Owned
        QString why; // for NotFound: the cause when it is not the service's "no"
    };

    void fillPlaces();
    void scanned(const catalogue::Isbn &isbn);
    void lookupFinished(const QString &isbn13, const lookup::Answer &answer);
    void askNext();
    void showLine(int line);
    void tell(const QString &text, Sound sound);
    sqlite3 *catalogueHandle() const;

    QList<Line> lines_;
    QSet<QString> seen_;   // 13-digit forms scanned in this batch
    QStringList waiting_;  // 13-digit forms to ask the service, in order
    std::array<QSoundEffect *, 3> sounds_{};
    Sound lastSound_ = NotFound;
};
