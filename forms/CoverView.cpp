#include "CoverView.h"

#include "BookFields.h"
#include "BookViews.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "Runner.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "data/DataError.h"
#include "data/UserSettings.h"
#include "widgets/Forms.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

namespace {

const QString viewKey = QStringLiteral("view/covers");
constexpr int tileWidth = 150;
constexpr int pictureHeight = 180;
constexpr int textLines = 3;

using catalogue::BookField;

int column(BookField field)
{
    for (std::size_t i = 0; i < catalogue::listedFields.size(); ++i)
        if (catalogue::listedFields[i] == field)
            return int(i);
    return -1;
}


// A tile: the cover (or a plain card with author and title) over its author
// and title.
class TileDelegate : public QStyledItemDelegate
{
public:
    TileDelegate(CoverTiles *tiles, QObject *parent) : QStyledItemDelegate(parent), tiles_(tiles) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {tileWidth, pictureHeight + 8 + option.fontMetrics.lineSpacing() * textLines + 8};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QPalette &palette = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        const QRect tile = option.rect.adjusted(4, 4, -4, -4);
        if (selected)
            painter->fillRect(option.rect, palette.highlight());
        const QRect picture(tile.left(), tile.top(), tile.width(), pictureHeight);
        const QString author = tiles_->cell(index, column(BookField::Author));
        const QString title = tiles_->cell(index, column(BookField::Title));
        const QString name = tiles_->coverName(index.row());
        const QImage image = name.isEmpty() ? QImage() : tiles_->thumbnail(name);
        if (!image.isNull()) {
            QSize size = image.size() / image.devicePixelRatio();
            size.scale(picture.size(), Qt::KeepAspectRatio);
            const QRect at(picture.left() + (picture.width() - size.width()) / 2, picture.top(), size.width(),
                           size.height());
            painter->drawImage(at, image);
        } else {
            // No cover (or not made yet): a plain card of a cover's shape, never an empty hole.
            const int width = qMin(picture.width(), pictureHeight * 2 / 3);
            const QRect card(picture.left() + (picture.width() - width) / 2, picture.top(), width, pictureHeight);
            painter->fillRect(card, palette.alternateBase());
            painter->setPen(palette.mid().color());
            painter->drawRect(card.adjusted(0, 0, -1, -1));
            painter->setPen(palette.text().color());
            painter->drawText(card.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                              author + QStringLiteral("\n\n") + title);
        }
        const QRect below(tile.left(), picture.bottom() + 6, tile.width(), tile.bottom() - picture.bottom() - 6);
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        const QFontMetrics &metrics = option.fontMetrics;
        painter->drawText(below.adjusted(0, 0, 0, -metrics.lineSpacing() * 2), Qt::AlignHCenter | Qt::AlignTop,
                          metrics.elidedText(author, Qt::ElideRight, below.width()));
        painter->drawText(below.adjusted(0, metrics.lineSpacing(), 0, 0), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                          metrics.elidedText(title, Qt::ElideRight, below.width() * 2 - 8));
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(palette.highlight().color(), 2));
            painter->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        painter->restore();
    }

private:
    CoverTiles *tiles_;
};

} // namespace

CoverTiles::CoverTiles(CatalogueSession &session, QObject *parent)
    : QSortFilterProxyModel(parent), session_(session), thumbnails_(64 * 1024) // in KiB: several screens of tiles
{
    // Another load of the list may have other covers.
    connect(this, &QAbstractItemModel::modelReset, this, [this] { names_.clear(); });
}

bool CoverTiles::filterAcceptsColumn(int sourceColumn, const QModelIndex &) const
{
    return sourceColumn == column(BookField::Author);
}

QString CoverTiles::cell(const QModelIndex &index, int listColumn) const
{
    return mapToSource(index).siblingAtColumn(listColumn).data(Qt::DisplayRole).toString();
}

QSize CoverTiles::thumbnailSize()
{
    return QSize(tileWidth - 8, pictureHeight) * qApp->devicePixelRatio(); // sharp at scale 2
}

QString CoverTiles::coverName(int row) const
{
    const qint64 key = sourceModel()->index(mapToSource(index(row, 0)).row(), column(BookField::Key)).data().toLongLong();
    if (key <= 0)
        return {};
    const auto known = names_.constFind(key);
    if (known != names_.constEnd())
        return *known;
    // One indexed query per book, on the window's thread: a fresh screen of
    // tiles reads its names in a fraction of a millisecond (bench_coverview).
    sqlite3 *db = session_.connection() ? session_.connection()->handle() : nullptr;
    QString name;
    try {
        if (db && catalogue::keepsCovers(db))
            name = catalogue::storedCover(db, key);
    } catch (const EDatabaseError &) {
        // Read in a paint: a catalogue held by another writer past the wait
        // shows a plain tile until the list is read again, never an error.
    }
    names_.insert(key, name);
    return name;
}

QImage CoverTiles::thumbnail(const QString &name) const
{
    if (const QImage *made = thumbnails_.object(name))
        return *made; // null for a picture that could not be read
    if (!asked_.contains(name) && !making_.contains(name)) {
        // The newest first: scrolled on faster than the pictures are made,
        // the tiles left behind are asked no more (a paint asks again for
        // what still shows), so the screen's covers come next and a batch
        // stays a few megabytes.
        asked_.append(name);
        if (asked_.size() > maxAsked)
            asked_.removeFirst();
        if (making_.isEmpty())
            QMetaObject::invokeMethod(
                const_cast<CoverTiles *>(this),
                [self = const_cast<CoverTiles *>(this)] { guarded([self] { self->makeAsked(); }); },
                Qt::QueuedConnection);
    }
    return {};
}

void CoverTiles::makeAsked()
{
    if (!making_.isEmpty() || asked_.isEmpty())
        return;
    const QStringList names = std::exchange(asked_, {});
    making_ = QSet<QString>(names.cbegin(), names.cend());
    const QString folder = covers::folderOf(session_.cataloguePath());
    const QSize size = thumbnailSize();
    const runner::Job job{QStringLiteral("Обложки читаются…"), 0, runner::Writes::Nothing, {}, {}, 60'000};
    using Made = QList<std::pair<QString, QImage>>;
    runner::start<Made>(
        this, job,
        [folder, names, size](runner::Work &work) {
            Made made;
            for (const QString &name : names) {
                if (work.cancelled())
                    break;
                made.append({name, picture::coverShown(covers::read(folder, name), size)});
            }
            return made;
        },
        [this](Made made) {
            making_.clear();
            for (auto &[name, image] : made) {
                // A file gone or broken stays a plain tile (a null image), asked no more.
                image.setDevicePixelRatio(qApp->devicePixelRatio());
                thumbnails_.insert(name, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
            }
            emit thumbnailsMade();
            if (!asked_.isEmpty())
                makeAsked();
        });
}

QVariant CoverTiles::data(const QModelIndex &index, int role) const
{
    if (role == Qt::AccessibleTextRole && index.isValid()) {
        QStringList words{cell(index, column(BookField::Author)), cell(index, column(BookField::Title)),
                          cell(index, column(BookField::Place))};
        if (coverName(index.row()).isEmpty())
            words << QStringLiteral("без обложки");
        return words.join(QStringLiteral(", "));
    }
    return QSortFilterProxyModel::data(index, role);
}

CoverView::CoverView(CatalogueSession &session, BookViews &views)
    : QObject(session.sessionWindow()), session_(session)
{
    QWidget *mainWindow = session_.sessionWindow();
    Model = new CoverTiles(session_, this);
    Model->setSourceModel(session_.bookGrid()->model());
    Tiles = new QListView(mainWindow);
    Tiles->setObjectName(QStringLiteral("CoverTiles"));
    Tiles->setAccessibleName(QStringLiteral("Обложки книг"));
    Tiles->setViewMode(QListView::IconMode);
    Tiles->setResizeMode(QListView::Adjust);
    Tiles->setMovement(QListView::Static);
    Tiles->setUniformItemSizes(true);
    Tiles->setWrapping(true);
    Tiles->setSpacing(4);
    Tiles->setSelectionMode(QAbstractItemView::SingleSelection);
    Tiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tiles->setModel(Model);
    Tiles->setItemDelegate(new TileDelegate(Model, Tiles));
    Tiles->hide();
    Tiles->installEventFilter(this);
    connect(Model, &CoverTiles::thumbnailsMade, Tiles->viewport(), qOverload<>(&QWidget::update));
    // Beside the list, where the list is.
    auto *row = qobject_cast<QBoxLayout *>(session_.bookGrid()->parentWidget()->layout());
    for (QLayout *inner : row->findChildren<QLayout *>())
        if (inner->indexOf(session_.bookGrid()) >= 0)
            row = qobject_cast<QBoxLayout *>(inner);
    row->insertWidget(row->indexOf(session_.bookGrid()) + 1, Tiles, 1);
    // The list's actions by their shortcuts (Enter opens the book) and its menu.
    Tiles->addAction(session_.entry(MainEntry::ChangeBook));
    Tiles->setContextMenuPolicy(Qt::CustomContextMenu);
    onEvent(Tiles, &QWidget::customContextMenuRequested, this,
            [this] { emit session_.bookGrid()->customContextMenuRequested(Tiles->mapFromGlobal(QCursor::pos())); });
    onEvent(Tiles, &QAbstractItemView::doubleClicked, this, [this] { session_.entry(MainEntry::ChangeBook)->trigger(); });

    // One current row for both.
    onEvent(Tiles->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        const QModelIndex now = Tiles->currentIndex();
        if (syncing_ || !now.isValid())
            return;
        syncing_ = true;
        const QModelIndex there = Model->mapToSource(now);
        session_.bookGrid()->setCurrentIndex(there.siblingAtColumn(qMax(0, session_.bookGrid()->currentIndex().column())));
        syncing_ = false;
    });
    onEvent(session_.bookGrid()->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { followList(); });
    onEvent(Model, &QAbstractItemModel::modelReset, this, [this] { followList(); });
    onEvent(Model, &QAbstractItemModel::layoutChanged, this, [this] { followList(); });

    QMenu *menu = views.MenuView;
    ActionCovers = new QAction(QStringLiteral("О&бложки"), menu);
    ActionCovers->setObjectName(QStringLiteral("ActionCovers"));
    ActionCovers->setCheckable(true);
    ActionCovers->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    ActionCovers->setShortcutContext(Qt::WindowShortcut);
    mainWindow->addAction(ActionCovers);
    menu->insertAction(views.ActionColumns, ActionCovers);
    onEvent(ActionCovers, &QAction::toggled, this, [this] {
        userSettings()->setValue(viewKey, ActionCovers->isChecked());
        setShown(ActionCovers->isChecked());
    });
    ActionCovers->setChecked(userSettings()->value(viewKey, false).toBool());
}

bool CoverView::eventFilter(QObject *watched, QEvent *event)
{
    // Qt tells a screen reader the current item only when it changes: the
    // view coming into focus (Ctrl+G, Tab, a closed window) would say only
    // "Обложки книг" until the first arrow key. After the view's own focus
    // event, the current tile is told as the focus.
    if (watched == Tiles && event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(this, [this] { guarded([this] { tellCurrentTile(); }); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void CoverView::tellCurrentTile()
{
    const QModelIndex current = Tiles->currentIndex();
    if (!QAccessible::isActive() || !Tiles->hasFocus() || !current.isValid())
        return;
    QAccessibleEvent event(Tiles, QAccessible::Focus);
    event.setChild(current.row()); // one column, no hidden rows: the tile's place is its row
    QAccessible::updateAccessibility(&event);
}

QWidget *CoverView::shownView() const
{
    return ActionCovers->isChecked() ? static_cast<QWidget *>(Tiles) : session_.bookGrid();
}

void CoverView::setShown(bool shown)
{
    const bool hadFocus = session_.bookGrid()->hasFocus() || Tiles->hasFocus();
    Tiles->setVisible(shown);
    session_.bookGrid()->setVisible(!shown);
    followList();
    if (hadFocus || session_.sessionWindow()->isActiveWindow())
        session_.focusBooks();
}

void CoverView::followList()
{
    if (syncing_)
        return;
    syncing_ = true;
    const QModelIndex there = session_.bookGrid()->currentIndex();
    const QModelIndex here = there.isValid() ? Model->mapFromSource(there.siblingAtColumn(column(BookField::Author)))
                                             : QModelIndex();
    if (here.isValid()) {
        Tiles->setCurrentIndex(here);
        Tiles->scrollTo(here);
    }
    syncing_ = false;
}
