#pragma once
// The main window's "Каталог" entries for other catalogue programs: books
// from a Tellico, Goodreads, LibraryThing or Book Catalogue file, after a
// preview, and every book out to a file Tellico opens.

#include <QObject>

class QAction;
class CatalogueSession;

class ForeignExchange : public QObject
{
    Q_OBJECT
public:
    // Adds the two entries after "Импорт из CSV…"; a child of the window.
    explicit ForeignExchange(CatalogueSession &session);

    void ActionImportForeignClick();
    void ActionExportTellicoClick();

    QAction *ActionImportForeign = nullptr; // "Импорт из другой программы…"
    QAction *ActionExportTellico = nullptr; // "Экспорт для Tellico…"

private:
    QString cataloguePath() const;
    CatalogueSession &session_;
};
