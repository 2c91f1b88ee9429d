#pragma once
// Cataloguing a shelf: each scanned ISBN (or a typed one and Enter) adds a
// line saying whether the catalogue has the book already, whether the lookup
// service knows it, or neither, with a sound for each; the new books found
// are then added to the chosen place in one go.

#include "BarcodePhoto.h"
#include "BookIsbn.h"
#include "PhoneServer.h"
#include "IsbnLookup.h"
#include "widgets/Forms.h"

#include <QSet>
#include <QStringList>

#include <array>

#include <memory>

class CatalogueSession;

namespace Ui {
class ScanWindowDesign;
}

class PhonePanel;
class Sounds;

// The controls are described in ScanWindow.ui: scanEdit the scan field,
// placeBox the place for new books, lookupBox whether to ask the lookup
// service, scannedList the lines, statusLabel the last line (the window's
// status), addButton "Добавить в каталог", copyMissingButton "Копировать
// ненайденные", stopButton "Отмена" (stops the lookups),
// closeButton "Закрыть" (Escape), photosButton "Распознать штрихкоды на
// фотографиях…", phoneButton "Сканировать телефоном" with phoneBox (the QR
// code in qrLabel, the address in addressLabel). No default button: Enter
// belongs to the scan field.
class ScanWindow : public TForm
{
    Q_OBJECT
public:
    // Over the session's window, adding to its catalogue.
    explicit ScanWindow(CatalogueSession &session);
    ~ScanWindow() override;

    enum Sound { Owned, New, NotFound };
    // The kind of the last line told (and heard, where the machine can play sounds).
    Sound lastSound() const { return lastSound_; }

    void scanEditEnter(QObject *Sender);
    void addButtonClick(QObject *Sender);
    void copyMissingButtonClick(QObject *Sender);
    void stopButtonClick(QObject *Sender);
    void lookupBoxClick(QObject *Sender);
    void photosButtonClick(QObject *Sender);
    void phoneButtonClick(QObject *Sender);

    // An ISBN the phone sent, listed as a scanned one; the words for the phone.
    QString phoneScanned(const catalogue::Isbn &isbn);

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
    // Lists the number unless it was scanned in this batch; the line, or -1.
    int scanIsbn(const catalogue::Isbn &isbn);
    void scanned(const catalogue::Isbn &isbn);
    bool offerBought(sqlite3 *db, const catalogue::Isbn &isbn);
    void photosRead(const QList<barcode::PhotoReading> &readings, qsizetype chosen);
    phone::Upload barcodeUpload();
    void lookupFinished(const QString &isbn13, const lookup::Answer &answer);
    void askNext();
    void showLine(int line);
    void tell(const QString &text, Sound sound);
    sqlite3 *catalogueHandle() const;

    std::unique_ptr<Ui::ScanWindowDesign> ui;
    CatalogueSession &session_;
    lookup::IsbnLookup *isbnLookup_; // asks the service, one number at a time
    QList<Line> lines_;
    QSet<QString> seen_;   // 13-digit forms scanned in this batch
    QStringList waiting_;  // 13-digit forms to ask the service, in order
    Sounds *sounds_;
    Sound lastSound_ = NotFound;
    PhonePanel *phone_;
};
