#pragma once
// The book's cover in the editor: the picture (decoded off the window's
// thread), "Обложка…" to choose a file, "Убрать обложку", a picture pasted
// (Ctrl+V) or dropped onto it; Enter or a click shows it large. A picture
// that arrives is re-encoded and kept in the covers' folder on the runner
// before the box names it; the book gets it only when the editor saves.
// "Снять обложку телефоном" opens the phone page beside the editor (a QR code
// and the address): a photo from the phone is offered like a file's.

#include "PhoneServer.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PhonePanel;
class QDialog;
class QLabel;
class QMimeData;
class QPushButton;

// Where a picture comes from and how it is made a cover; `refusal` says why
// the data gives none ("" when it does).
struct CoverSource
{
    QString what; // "файла «скан.jpg»", "буфера обмена"
    std::function<QByteArray()> encode;
    QString refusal;
};
CoverSource coverFromFile(const QString &path);
CoverSource coverFromMime(const QMimeData *data);

// Makes the picture a cover and keeps it in `folder`, on the runner; its
// name, or "" after telling the user why not.
QString keepCover(QWidget *window, const QString &folder, const CoverSource &source);

// A picture made a cover, not kept yet, and the cover scaled to fit a size.
struct MadeCover
{
    QByteArray encoded;
    QImage preview;
};
// Makes the picture a cover on the runner, to offer before it is kept;
// nothing after telling the user why not.
std::optional<MadeCover> makeCover(QWidget *window, const CoverSource &source, const QSize &previewSize);

class CoverBox : public QWidget
{
    Q_OBJECT
public:
    explicit CoverBox(QWidget *parent = nullptr);

    // The folder the pictures are kept in; "" when the catalogue keeps no
    // covers (an older version): the box is then disabled.
    void setFolder(const QString &folder);
    // Shows the cover of this name ("" none).
    void showCover(const QString &name);
    // The name of the cover shown now, "" none.
    QString coverName() const { return name_; }

    QWidget *firstField() const;

    // Takes a picture from a file, the clipboard's or a drop's data; refuses,
    // telling the user and changing nothing, what is not one.
    void addFromFile(const QString &path);
    void addFromMime(const QMimeData *data);

    // Stops the phone page (its window closes with it); the editor calls it
    // as it closes: the server listens only while the editor is open.
    void stopPhone();
    // A cover the lookup found, offered: shown with "Взять обложку" and
    // taken only when the user presses it. `note` says what the lookup found
    // ("" to clear the offer and its note).
    void offer(const QByteArray &bytes, const QString &note);
    void setLookupNote(const QString &note);
    void withdrawOffer() { offer({}, {}); }
    bool offered() const { return !offered_.isEmpty(); }
    void takeOffered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseFile();
    void remove();
    void showLarge();
    void keep(const CoverSource &source);
    void startPhone();
    phone::Upload coverUpload();
    // A cover the phone sent, kept as `name`; the words for the phone.
    QString phoneCover(const QString &name);

    QString folder_;
    QString name_;
    QLabel *picture_;
    QPushButton *chooseButton_;
    QPushButton *removeButton_;
    QPushButton *phoneButton_;
    QDialog *phoneWindow_ = nullptr;
    PhonePanel *phone_ = nullptr;
    QPushButton *takeButton_;
    QLabel *lookupNote_;
    QByteArray offered_;
    int shown_ = 0; // which showCover() the thumbnail being made is for
};
