#pragma once
// The main window's cover pane: "Вид" → "Обложка книги" shows, right of the
// list, the cover of the current book (remembered per user). The picture is
// read and scaled on the runner; the list never waits for it. A book
// without a cover leaves the pane empty and silent for a screen reader.
// While the pane shows, the list's columns are laid out from the list's own
// width rather than the window's. A picture or picture file dropped on a row
// of the list is offered, shown as it will be kept, and becomes that book's
// cover when the user takes it (the two-copies check as in every save).

#include <QObject>
#include <QString>

class QAction;
class QLabel;
class QMimeData;
class BookViews;
class CatalogueSession;
struct CoverSource;

class CoverPane : public QObject
{
    Q_OBJECT
public:
    // Builds the pane and its menu entry; a child of the window.
    explicit CoverPane(CatalogueSession &session, BookViews &views);

    QAction *ActionCoverPane; // "Обложка книги", checkable
    QLabel *Pane;

    // The width the pane takes from the list; 0 while hidden.
    int takenWidth() const;
    // Shows the current book's cover (the list's current row changed).
    void showCurrent();

    // Offers the book on this row of the list the cover `data` holds, once
    // the drop is over.
    void dropOnRow(int row, const QMimeData *data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void offerCover(qint64 key, const CoverSource &source);
    void setShown(bool shown);

    CatalogueSession &session_;
    QString shownName_;
    int asked_ = 0; // which showCurrent() the picture being made is for
};
