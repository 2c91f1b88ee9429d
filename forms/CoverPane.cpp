/*
 * Puts a cover label beside the book grid and turns drops on the grid into cover changes.
 * showCurrent() looks up the current book's cover name and has a runner job make the picture,
 * while asked_ discards a result that comes too late. A drop passes from eventFilter() through
 * dropOnRow() to a queued offerCover(), which asks the user, keeps the picture and then writes the
 * book. The menu action's checked state decides whether the pane shows.
 */
#include "CoverPane.h"

#include "Book.h"
#include "BookViews.h"
#include "CoverBox.h"
#include "CoverOfferWindow.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "Runner.h"
#include "CatalogueSession.h"
#include "widgets/DBControls.h"
#include "data/UserSettings.h"
#include "widgets/Forms.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include "widgets/ScreenReader.h"
#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

const QString paneKey = QStringLiteral("view/coverPane");
constexpr int paneWidth = 220;

} // namespace

CoverPane::CoverPane(CatalogueSession &session, BookViews &views)
    : QObject(session.sessionWindow()), session_(session)
{
    Pane = new QLabel(session_.sessionWindow());
    Pane->setObjectName(QStringLiteral("CoverPane"));
    Pane->setFixedWidth(paneWidth);
    Pane->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Pane->setFocusPolicy(Qt::NoFocus);
    Pane->setContentsMargins(0, 0, 8, 0);
    Pane->hide();
    // Beside the list, in the row the list had.
    auto *layout = qobject_cast<QBoxLayout *>(session_.sessionWindow()->layout());
    // The index is taken before the grid is removed, since afterwards the layout no longer knows
    // it. The grid has to sit directly in the window's layout, and that layout has to be a box
    // layout.
    const int index = layout->indexOf(session_.bookGrid());
    layout->removeWidget(session_.bookGrid());
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(session_.bookGrid(), 1);
    row->addWidget(Pane);
    layout->insertLayout(index, row, 1);

    QMenu *menu = views.MenuView;
    ActionCoverPane = new QAction(QStringLiteral("&Обложка книги"), menu);
    ActionCoverPane->setObjectName(QStringLiteral("ActionCoverPane"));
    ActionCoverPane->setCheckable(true);
    menu->insertAction(views.ActionColumns, ActionCoverPane);
    onEvent(ActionCoverPane, &QAction::toggled, this, [this] {
        userSettings()->setValue(paneKey, ActionCoverPane->isChecked());
        setShown(ActionCoverPane->isChecked());
    });
    // Runs after the handler is connected: a remembered true fires toggled and so shows the pane,
    // while false changes nothing and the pane stays hidden as built.
    ActionCoverPane->setChecked(userSettings()->value(paneKey, false).toBool());
    session_.bookGrid()->viewport()->setAcceptDrops(true);
    session_.bookGrid()->viewport()->installEventFilter(this);
}

bool CoverPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != session_.bookGrid()->viewport())
        return QObject::eventFilter(watched, event);
    // The filter sits on the viewport, so positions are already in the coordinates rowAt()
    // expects; below the last row it gives -1.
    const auto rowAt = [this](const QPointF &at) { return session_.bookGrid()->rowAt(int(at.y())); };
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        const bool picture = drag->mimeData()->hasUrls() || drag->mimeData()->hasImage();
        if (picture && rowAt(drag->position()) >= 0)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const int row = rowAt(drop->position());
        if (row < 0)
            return true;
        drop->acceptProposedAction();
        const QMimeData *data = drop->mimeData();
        guarded([this, row, data] { dropOnRow(row, data); });
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CoverPane::dropOnRow(int row, const QMimeData *data)
{
    // The key is taken now because the row number may mean another book once the queued offer
    // runs. Text that is no number converts to 0 and is turned away with it.
    const qint64 key = session_.bookGrid()->model()->index(row, 0).data().toLongLong();
    if (key <= 0)
        return;
    // Offered once the drop is over: the program the picture came from is
    // not kept waiting for the user's answer.
    QMetaObject::invokeMethod(
        this, [this, key, source = coverFromMime(data)] { guarded([&] { offerCover(key, source); }); },
        Qt::QueuedConnection);
}

void CoverPane::offerCover(qint64 key, const CoverSource &source)
{
    sqlite3 *db = session_.connection() ? session_.connection()->handle() : nullptr;
    if (!db)
        return;
    if (!catalogue::keepsCovers(db)) {
        ShowMessage(QStringLiteral("Обложка не добавлена: каталог ещё не переведён на версию, в которой "
                                   "хранятся обложки."));
        return;
    }
    // Read before the question is asked: this is the state the user decides on, and changeBook()
    // later gets it to compare with.
    const std::optional<catalogue::Book> seen = catalogue::readBook(db, key);
    if (!seen)
        return;
    const std::optional<MadeCover> made =
        makeCover(session_.sessionWindow(), source, CoverOfferWindow::previewSize() * session_.sessionWindow()->devicePixelRatioF());
    if (!made)
        return;
    QString question = QStringLiteral("Дать книге «%1» (%2) обложку из %3?").arg(seen->title, seen->author, source.what);
    if (!seen->facts.cover.isEmpty())
        question += QStringLiteral(" Прежняя обложка книги будет заменена.");
    CoverOfferWindow offer(question, made->preview, session_.sessionWindow());
    if (offer.exec() != QDialog::Accepted)
        return;
    const QString folder = covers::folderOf(session_.cataloguePath());
    const QByteArray encoded = made->encoded;
    // Only the cover differs from the copy read earlier, so the book's other fields are passed on
    // as they were. The picture is kept first, because the book stores the name that keep()
    // returns.
    catalogue::Book typed = *seen;
    typed.facts.cover = runner::run<QString>(session_.sessionWindow(), runner::Job{QStringLiteral("Обложка сохраняется…")},
                                             [folder, encoded](runner::Work &) { return covers::keep(folder, encoded); });
    switch (catalogue::changeBook(db, *seen, typed)) {
    case catalogue::WriteResult::Written:
        // The place is noted by key before the rebuild, so that the list can return to this book.
        session_.keepPlace(QString::number(key));
        session_.rebuildList();
        tellResult(session_.sessionWindow(), QStringLiteral("Книге «%1» дана обложка из %2.").arg(seen->title, source.what));
        return;
    case catalogue::WriteResult::ChangedMeanwhile:
        ShowMessage(QStringLiteral("Обложка не добавлена: книгу «%1» тем временем изменили в другом окне "
                                   "программы. Список обновлён; перетащите картинку ещё раз.")
                        .arg(seen->title));
        break;
    case catalogue::WriteResult::Gone:
        ShowMessage(QStringLiteral("Обложка не добавлена: книгу «%1» тем временем удалили в другом окне "
                                   "программы.")
                        .arg(seen->title));
        break;
    }
    // Reached only when the book was changed or deleted meanwhile; the list is reloaded so it
    // stops showing the old state.
    session_.rebuildList();
}

int CoverPane::takenWidth() const
{
    // The 6 is the spacing of the row holding grid and pane, so a shown pane takes 226. Both must
    // change together.
    return ActionCoverPane->isChecked() ? paneWidth + 6 : 0;
}

void CoverPane::setShown(bool shown)
{
    Pane->setVisible(shown);
    session_.layOutColumns();
    showCurrent();
}

void CoverPane::showCurrent()
{
    if (!ActionCoverPane->isChecked())
        return;
    sqlite3 *db = session_.connection() ? session_.connection()->handle() : nullptr;
    const QString key = session_.currentBookKey();
    QString name;
    if (db && !key.isEmpty() && catalogue::keepsCovers(db))
        name = catalogue::storedCover(db, key.toLongLong());
    // The same name again means the picture is shown or on its way, so moving between books
    // without covers, or a repeated call, starts no job.
    if (name == shownName_ && (!name.isEmpty() || Pane->pixmap().isNull()))
        return;
    shownName_ = name;
    // Counted up even when the new book has no cover. If book A asked as 5 and book B as 6, A's
    // late picture finds 5 != 6 and is dropped instead of appearing beside B.
    const int asked = ++asked_;
    Pane->clear();
    Pane->setAccessibleName(QString());
    if (name.isEmpty())
        return;
    const QString folder = covers::folderOf(session_.cataloguePath());
    // The 8 is the label's right margin, leaving 212 by 330; at a pixel ratio of 2 the job scales
    // to fit 424 by 660, and the ratio set on the result brings it back to the label's size.
    const QSize size = QSize(paneWidth - 8, paneWidth * 3 / 2) * Pane->devicePixelRatioF();
    const runner::Job job{QStringLiteral("Обложка читается…"), 0, runner::Writes::Nothing, {}, {}, 60'000};
    runner::start<QImage>(
        this, job,
        [folder, name, size](runner::Work &) { return picture::coverShown(covers::read(folder, name), size); },
        [this, asked](QImage image) {
            if (asked != asked_ || image.isNull())
                return; // another book is current by now, or its file is gone
            image.setDevicePixelRatio(Pane->devicePixelRatioF());
            Pane->setPixmap(QPixmap::fromImage(image));
            Pane->setAccessibleName(QStringLiteral("Обложка книги"));
        });
}
