#pragma once
// The window that lists the backups of the open catalogue, newest first, and
// puts the chosen one in the catalogue's place. Escape cancels. No button is
// the default: Enter in the list restores nothing (restoring replaces the
// catalogue).

#include "widgets/Forms.h"

#include <memory>

class CatalogueSession;

namespace Ui {
class RestoreWindowDesign;
}

// The controls are described in RestoreWindow.ui: backupsLabel, what the
// list is; backupList, the backups by date, time, books, kind and file name,
// the path in Qt::UserRole; restoreButton "Восстановить"; cancelButton
// "Отмена"; otherFileButton "Другой файл…".
class RestoreWindow : public TForm
{
    Q_OBJECT
public:
    // Over the session's window, for its catalogue.
    explicit RestoreWindow(CatalogueSession &session);
    ~RestoreWindow() override;

    // Restores the chosen backup (the current catalogue is backed up first),
    // closes the window and rebuilds the main list.
    void restoreButtonClick(QObject *Sender);
    // Closes the window.
    void cancelButtonClick(QObject *Sender);
    // Restores from a catalogue or backup file chosen anywhere (another
    // computer's db.mdb, a copy on a USB stick), checked as a backup is; an
    // old catalogue (a Jet file) is offered its conversion instead.
    void otherFileButtonClick(QObject *Sender);

private:
    void fillList();
    // Restores from the file, says where from ("копии от …"), closes the window.
    void restoreFrom(const QString &path, const QString &source);
    bool replaceWith(const QString &chosen);
    void restoreFromJet(const QString &jetPath);

    std::unique_ptr<Ui::RestoreWindowDesign> ui;
    CatalogueSession &session_;
    QString cataloguePath_;
};
