#pragma once
// The main window's "Каталог" entries for moving a catalogue: bringing the
// books of an old catalogue (a Jet file) in, and showing the catalogue's
// folder (to copy it to another computer).

#include <QObject>

class TForm1;

class CatalogueMove : public QObject
{
    Q_OBJECT
public:
    // Connects the main window's two entries; a child of the window.
    explicit CatalogueMove(TForm1 *mainWindow);

    // An old catalogue chosen anywhere, read with its progress: into an empty
    // catalogue it comes with its keys; into one with books it is added after a
    // preview of the counts. A backup "перед-импортом" first, one transaction.
    void ActionAddOldCatalogueClick();
    // The catalogue's folder in the desktop's file manager, else its path to copy.
    void ActionShowFolderClick();

private:
    QString cataloguePath() const;

    TForm1 *main_;
};
