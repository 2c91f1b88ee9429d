#pragma once
// The main window's second view of the list: "Вид" → "Обложки" (Ctrl+G,
// which also turns back to the list) shows the very rows of the list (its
// search, filter, sort and refresh) as a grid of covers with author and title
// under each. It is a view over the list's own model, its current row the
// list's, so every action and shortcut of the list works on it. A book
// without a cover is a plain tile with its author and title. Thumbnails are
// made on the runner and cached; a tile waits for nothing.

#include <QCache>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QStringList>

class QAction;
class QListView;
class BookViews;
class CatalogueSession;

// The list's rows, in its order, as one column of tiles (a screen reader
// hears a list of books, not of cells); each carries the whole book.
class CoverTiles : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    CoverTiles(CatalogueSession &session, QObject *parent);
    QVariant data(const QModelIndex &index, int role) const override;
    // The list's cell of this tile's book.
    QString cell(const QModelIndex &index, int listColumn) const;

    // The cover's name of the book on this row; "" for none.
    QString coverName(int row) const;
    // The thumbnail, when made; a null image (and one is asked for) when not.
    QImage thumbnail(const QString &name) const;
    static QSize thumbnailSize();

signals:
    void thumbnailsMade();

protected:
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &) const override;

private:
    void makeAsked();

    CatalogueSession &session_;
    mutable QHash<qint64, QString> names_; // book's key → its cover's name
    mutable QCache<QString, QImage> thumbnails_;
    // Thumbnails asked for, the newest last, at most maxAsked (about two
    // screens of covers); those being made.
    static constexpr qsizetype maxAsked = 48;
    mutable QStringList asked_;
    QSet<QString> making_;
};

class CoverView : public QObject
{
    Q_OBJECT
public:
    explicit CoverView(CatalogueSession &session, BookViews &views);

    QAction *ActionCovers; // "Обложки", Ctrl+G, checkable
    QListView *Tiles;
    CoverTiles *Model;

    // Whichever of the list and the covers is shown.
    QWidget *shownView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tellCurrentTile();
    void setShown(bool shown);
    void followList();

    CatalogueSession &session_;
    bool syncing_ = false;
};
