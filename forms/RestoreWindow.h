#pragma once
// The window that lists the backups of the open catalogue, newest first, and
// puts the chosen one in the catalogue's place.

#include "ui_RestoreWindow.h"
#include "widgets/Forms.h"

// The controls are described in RestoreWindow.ui and are members by their
// names there: Label1, what the list is; ListView1, the backups by date, time,
// books, kind and file name, the path in Qt::UserRole; Button1 "Восстановить";
// Button2 "Отмена"; Button3 "Другой файл…".
class RestoreWindow : public TForm, public Ui::RestoreWindowDesign
{
    Q_OBJECT
public:
    explicit RestoreWindow(const QString &cataloguePath, QWidget *parent = nullptr);

    // Restores the chosen backup (the current catalogue is backed up first),
    // closes the window and rebuilds the main list.
    void Button1Click(QObject *Sender);
    // Closes the window.
    void Button2Click(QObject *Sender);
    // Restores from a catalogue or backup file chosen anywhere (another
    // computer's db.mdb, a copy on a USB stick), checked as a backup is; an
    // old catalogue (a Jet file) is offered its conversion instead.
    void Button3Click(QObject *Sender);

private:
    void fillList();
    // Restores from the file, says where from ("копии от …"), closes the window.
    void restoreFrom(const QString &path, const QString &source);
    void restoreFromJet(const QString &jetPath);

    QString cataloguePath_;
};
