#pragma once
// The main window's "Каталог" entries for moving a catalogue: bringing the
// books of an old catalogue (a Jet file) in, showing the catalogue's folder
// (to copy it to another computer), and keeping one library on two
// computers: merging the other computer's catalogue in, and saving a copy of
// this one for it.

#include <QObject>

class CatalogueSession;

class CatalogueMove : public QObject
{
    Q_OBJECT
public:
    // Connects the main window's two entries; a child of the window.
    explicit CatalogueMove(CatalogueSession &session);

    // An old catalogue chosen anywhere, read with its progress: into an empty
    // catalogue it comes with its keys; into one with books it is added after a
    // preview of the counts. A backup "перед-импортом" first, one transaction.
    void ActionAddOldCatalogueClick();
    // The catalogue's folder in the desktop's file manager, else its path to copy.
    void ActionShowFolderClick();
    // Another catalogue chosen anywhere, compared off the window's thread,
    // its changes previewed row by row and, after "Объединить", written after
    // a backup "перед-объединением" in one transaction. A Jet file is offered
    // the import of an old catalogue instead.
    void ActionMergeCatalogueClick();
    // A consistent copy of the catalogue for the other computer, written
    // under a temporary name and renamed.
    void ActionSaveCopyClick();

private:
    void addOldCatalogue(const QString &jetPath);
    QString cataloguePath() const;

    CatalogueSession &session_;
};
