/*
 * Shows a book's cover and takes a new one from a file, the clipboard, a drop, an Open Library
 * answer or a phone. All but the phone's photo become a CoverSource, whose encode step runs on the
 * runner; the result is kept in the covers folder and its name is passed to showCover(). The box
 * itself does not write the book: it holds the current name, to be recorded when the book is
 * saved. Thumbnails are read in the background and numbered by shown_, so late ones are dropped.
 * The phone's handler runs on the request's thread and reaches the box only through
 * server.onWindow().
 */
#include "CoverBox.h"

#include "CoverPicture.h"
#include "CoverStore.h"
#include "data/DataError.h"
#include "PhonePanel.h"
#include "Runner.h"
#include "widgets/Forms.h"
#include "widgets/ScreenReader.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QPointer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QSize thumbnailSize(120, 170);

QString noCoverText()
{
    return QStringLiteral("Нет обложки");
}

// A picture of the cover `name` at most `size`, read on the runner's thread.
QImage readScaled(const QString &folder, const QString &name, const QSize &size)
{
    // The size is a limit in real pixels. The callers take a null image to mean that the cover's
    // file was not found.
    return picture::coverShown(covers::read(folder, name), size);
}

} // namespace

CoverBox::CoverBox(QWidget *parent) : QWidget(parent)
{
    picture_ = new QLabel(noCoverText(), this);
    picture_->setObjectName(QStringLiteral("coverPicture"));
    picture_->setFixedSize(thumbnailSize);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setFrameShape(QFrame::StyledPanel);
    // A QLabel takes no focus by default; without this the keys handled in eventFilter() would not
    // reach it.
    picture_->setFocusPolicy(Qt::StrongFocus);
    picture_->setAccessibleName(QStringLiteral("Обложка"));
    picture_->setAccessibleDescription(
        QStringLiteral("Enter — показать крупно; Ctrl+V — вставить картинку; можно перетащить файл картинки"));
    picture_->setAcceptDrops(true);
    // Keys, clicks and drops on the picture are all handled in eventFilter(), so a plain QLabel is
    // enough.
    picture_->installEventFilter(this);
    setAcceptDrops(true);
    chooseButton_ = new QPushButton(QStringLiteral("О&бложка…"), this);
    chooseButton_->setObjectName(QStringLiteral("chooseCoverButton"));
    // In a QDialog push buttons are auto-default, and Enter in a field could press one of these.
    // The same is switched off for the other three.
    chooseButton_->setAutoDefault(false);
    removeButton_ = new QPushButton(QStringLiteral("Убрать обло&жку"), this);
    removeButton_->setObjectName(QStringLiteral("removeCoverButton"));
    removeButton_->setAutoDefault(false);
    // Two lines: the column is narrower than the caption.
    phoneButton_ = new QPushButton(QStringLiteral("Снять обложку\n&телефоном"), this);
    phoneButton_->setObjectName(QStringLiteral("phoneCoverButton"));
    phoneButton_->setAccessibleName(QStringLiteral("Снять обложку телефоном"));
    phoneButton_->setAutoDefault(false);
    takeButton_ = new QPushButton(QStringLiteral("Вз&ять обложку"), this);
    takeButton_->setObjectName(QStringLiteral("takeCoverButton"));
    takeButton_->setAutoDefault(false);
    takeButton_->setAccessibleDescription(QStringLiteral("Взять обложку, найденную по ISBN в Open Library"));
    takeButton_->hide();
    lookupNote_ = new QLabel(this);
    lookupNote_->setObjectName(QStringLiteral("coverLookupNote"));
    lookupNote_->setWordWrap(true);
    lookupNote_->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture_);
    layout->addWidget(chooseButton_);
    layout->addWidget(removeButton_);
    layout->addWidget(phoneButton_);
    layout->addWidget(lookupNote_);
    layout->addWidget(takeButton_);
    layout->addStretch();
    layout->setAlignment(picture_, Qt::AlignHCenter);
    // Each caption whole, whatever font the system gives.
    int width = thumbnailSize.width();
    // Captions are measured line by line, since the phone button has two. If the longest line
    // takes 130 pixels, the box is at least 154 wide; short captions leave it at the thumbnail's
    // 120.
    for (QPushButton *button : {chooseButton_, removeButton_, phoneButton_, takeButton_})
        for (const QString &line : button->text().split(QLatin1Char('\n')))
            width = std::max(width, button->fontMetrics().horizontalAdvance(line) + 24);
    setMinimumWidth(width);
    setTabOrder(picture_, chooseButton_);
    setTabOrder(chooseButton_, removeButton_);
    setTabOrder(removeButton_, phoneButton_);
    setTabOrder(phoneButton_, takeButton_);
    onEvent(takeButton_, &QPushButton::clicked, this, [this] { takeOffered(); });
    onEvent(chooseButton_, &QPushButton::clicked, this, [this] { chooseFile(); });
    onEvent(removeButton_, &QPushButton::clicked, this, [this] { remove(); });
    onEvent(phoneButton_, &QPushButton::clicked, this, [this] { startPhone(); });
    // Starts without a folder, and so disabled, until the owner gives one.
    setFolder({});
}

QWidget *CoverBox::firstField() const
{
    return picture_;
}

void CoverBox::setFolder(const QString &folder)
{
    // Compared before the assignment, because a cover already named has to be read again only when
    // the folder really differs.
    const bool changed = folder != folder_;
    folder_ = folder;
    setEnabled(!folder.isEmpty());
    if (changed && !name_.isEmpty())
        showCover(name_);
    setToolTip(folder.isEmpty() ? QStringLiteral("Каталог ещё не переведён на версию, в которой хранятся обложки")
                                : QString());
}

void CoverBox::showCover(const QString &name)
{
    name_ = name;
    removeButton_->setEnabled(!name.isEmpty());
    // Each call takes a new number. If book A's read is number 5 and book B is shown before it
    // ends, shown_ is 6 and A's picture is dropped on arrival. The number also rises for an empty
    // name, so a late picture cannot cover the "Нет обложки" text.
    const int shown = ++shown_;
    picture_->setPixmap({});
    picture_->setText(name.isEmpty() ? noCoverText() : QStringLiteral("…"));
    picture_->setAccessibleName(name.isEmpty() ? QStringLiteral("Обложка: нет") : QStringLiteral("Обложка"));
    if (name.isEmpty())
        return;
    // The job runs on another thread, so it gets copies and does not look at members that may
    // change meanwhile.
    const QString folder = folder_;
    // Asked for in device pixels: at a ratio of 2 the picture is read at up to 240 by 340. Setting
    // the same ratio on the image afterwards makes it take 120 by 170 on the screen, but sharp.
    const QSize size = thumbnailSize * devicePixelRatioF();
    const runner::Job job{QStringLiteral("Обложка читается…"), 0, runner::Writes::Nothing, {}, {}, 60'000};
    runner::start<QImage>(
        this, job, [folder, name, size](runner::Work &) { return readScaled(folder, name, size); },
        [this, shown](QImage image) {
            if (shown != shown_)
                return; // another book's cover was asked for since
            if (image.isNull()) {
                picture_->setText(QStringLiteral("Файл обложки\nне найден"));
                return;
            }
            image.setDevicePixelRatio(devicePixelRatioF());
            picture_->setPixmap(QPixmap::fromImage(image));
        });
}

// Nothing is read yet: the path is kept in the closure, and the file is opened when encode() is
// called on the runner. The first text is in the genitive because the messages put it after "из".
CoverSource coverFromFile(const QString &path)
{
    return {QStringLiteral("файла «%1»").arg(QFileInfo(path).fileName()),
            [path] { return picture::coverFromFile(path); }, {}};
}

CoverSource coverFromMime(const QMimeData *data)
{
    // Files go before pictures, so data that carries both is taken as the file. Of several files
    // only the first is used.
    if (data->hasUrls() && !data->urls().isEmpty()) {
        const QUrl url = data->urls().first();
        // A web address is refused, not downloaded. Its text is cut to 200 characters to keep the
        // message readable.
        if (!url.isLocalFile())
            return {{}, {}, QStringLiteral("«%1» — не файл на этом компьютере. Сохраните картинку в файл и "
                                           "перетащите его.")
                                .arg(url.toDisplayString().left(200))};
        return coverFromFile(url.toLocalFile());
    }
    if (data->hasImage()) {
        // The image is copied into the closure, because the mime data may be gone by the time the
        // picture is encoded.
        const QImage image = qvariant_cast<QImage>(data->imageData());
        return {QStringLiteral("буфера обмена"), [image] { return picture::coverFromImage(image); }, {}};
    }
    return {{}, {}, QStringLiteral("в буфере обмена или перетащенном нет ни картинки, ни файла картинки.")};
}

namespace {

// Runs `work` (which makes the picture a cover) on the runner; nothing after
// telling the user why the picture gives none.
template <class Result, class Work>
std::optional<Result> madeOnRunner(QWidget *window, const CoverSource &source, Work work)
{
    const QString advice = QStringLiteral("\n\nВыберите файл с картинкой JPEG, PNG, WebP, BMP или GIF.");
    // A refused source carries no encode function, so this must return before the job would call
    // it.
    if (!source.refusal.isEmpty()) {
        ShowMessage(QStringLiteral("Обложка не добавлена: %1").arg(source.refusal) + advice);
        return std::nullopt;
    }
    // Only a PictureError, a fault of the picture itself, becomes advice to choose another file.
    // Other errors, such as a failure to store the cover, pass on to the caller.
    try {
        return runner::run<Result>(window, runner::Job{QStringLiteral("Обложка готовится…")}, work);
    } catch (const picture::PictureError &error) {
        ShowMessage(QStringLiteral("Обложка не добавлена: %1").arg(error.Message()) + advice);
        return std::nullopt;
    }
}

} // namespace

// Returns the name the cover is kept under, or an empty string after the user has been told why
// there is none. Callers need no message of their own for that case.
QString keepCover(QWidget *window, const QString &folder, const CoverSource &source)
{
    const auto encode = source.encode;
    return madeOnRunner<QString>(window, source, [folder, encode](runner::Work &) {
               return covers::keep(folder, encode());
           }).value_or(QString());
}

// Makes the cover without keeping it in a folder, for a caller that stores the bytes itself. The
// preview is drawn from the encoded bytes, so it shows the cover as it will be stored and not the
// source picture.
std::optional<MadeCover> makeCover(QWidget *window, const CoverSource &source, const QSize &previewSize)
{
    const auto encode = source.encode;
    return madeOnRunner<MadeCover>(window, source, [encode, previewSize](runner::Work &) {
        MadeCover made{encode(), {}};
        made.preview = picture::coverShown(made.encoded, previewSize);
        return made;
    });
}

void CoverBox::keep(const CoverSource &source)
{
    const QString name = keepCover(window(), folder_, source);
    // The cover shown before stays in place when the new one could not be made.
    if (name.isEmpty())
        return;
    showCover(name);
    tellResult(window(),
               QStringLiteral("Обложка добавлена из %1. Она будет записана вместе с книгой.").arg(source.what));
}

void CoverBox::addFromFile(const QString &path)
{
    keep(coverFromFile(path));
}

void CoverBox::addFromMime(const QMimeData *data)
{
    keep(coverFromMime(data));
}

// Holds the found picture until the user takes it; empty bytes withdraw the earlier offer and hide
// the button. Nothing is decoded or stored yet.
void CoverBox::offer(const QByteArray &bytes, const QString &note)
{
    offered_ = bytes;
    takeButton_->setVisible(!bytes.isEmpty());
    setLookupNote(note);
}

void CoverBox::setLookupNote(const QString &note)
{
    lookupNote_->setText(note);
    lookupNote_->setVisible(!note.isEmpty());
    // The button follows the offered bytes and not the note, so a note such as a lookup error can
    // stand without it.
    takeButton_->setVisible(!offered_.isEmpty());
}

void CoverBox::takeOffered()
{
    if (offered_.isEmpty())
        return;
    // Copied first: the closure must keep the bytes whatever happens to offered_.
    const QByteArray bytes = offered_;
    const QString name = keepCover(window(), folder_,
                                   {QStringLiteral("ответа Open Library"),
                                    [bytes] { return picture::coverFromBytes(bytes); }, {}});
    // Withdrawn before the result is looked at, so a picture that could not be decoded is not
    // offered again.
    withdrawOffer();
    if (name.isEmpty())
        return;
    showCover(name);
    tellResult(window(), QStringLiteral("Обложка взята из ответа Open Library. Она будет записана вместе с книгой."));
    picture_->setFocus();
}

void CoverBox::chooseFile()
{
    QStringList patterns;
    // Only formats this Qt installation can read are listed: "*.webp" appears if its image plugin
    // is present and is left out otherwise.
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        if (QList<QByteArray>{"jpeg", "jpg", "png", "webp", "bmp", "gif"}.contains(format))
            patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString path = QFileDialog::getOpenFileName(
        window(), QStringLiteral("Обложка книги"), QString(),
        QStringLiteral("Картинки (%1);;Все файлы (*)").arg(patterns.join(QLatin1Char(' '))));
    if (!path.isEmpty())
        addFromFile(path);
}

void CoverBox::remove()
{
    // Clears the name shown for the book; the file in the covers folder is not touched here.
    showCover({});
    tellResult(window(), QStringLiteral("Обложка убрана. Книга останется без неё, когда будет записана."));
    // showCover() has just disabled the remove button, which may have held the focus, so the focus
    // is moved to the picture.
    picture_->setFocus();
}

void CoverBox::showLarge()
{
    if (name_.isEmpty())
        return;
    QDialog dialog(window());
    dialog.setWindowTitle(QStringLiteral("Обложка"));
    auto *label = new QLabel(&dialog);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(QStringLiteral("Обложка крупно"));
    // At most 80% of the free screen area: 1920 by 1040 gives 1536 by 832. The fixed size serves
    // when the window has no screen.
    const QSize screen = window()->screen() ? window()->screen()->availableSize() * 0.8 : QSize(800, 800);
    const QString folder = folder_;
    const QString name = name_;
    const QImage image = runner::run<QImage>(window(), runner::Job{QStringLiteral("Обложка читается…")},
                                             [folder, name, screen](runner::Work &) {
                                                 return readScaled(folder, name, screen);
                                             });
    // The dialog has not been shown yet, so returning here leaves only the message on the screen.
    if (image.isNull()) {
        ShowMessage(QStringLiteral("Файл обложки не найден в папке «%1».").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    label->setPixmap(QPixmap::fromImage(image));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(buttons);
    dialog.exec();
}

bool CoverBox::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true below means the event is used up; what is not handled goes on to the base
    // class.
    if (watched != picture_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            guarded([this] { showLarge(); });
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            guarded([this] { addFromMime(QApplication::clipboard()->mimeData()); });
            return true;
        }
        // With no cover there is nothing to remove, and the key is passed on as usual.
        if (key->key() == Qt::Key_Delete && !name_.isEmpty()) {
            guarded([this] { remove(); });
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        guarded([this] { showLarge(); });
        return true;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        // Qt sends a Drop only if the drag was accepted here. The test is coarse, by kind of data;
        // coverFromMime() later explains what it cannot use.
        if (drag->mimeData()->hasUrls() || drag->mimeData()->hasImage())
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        drop->acceptProposedAction();
        const QMimeData *data = drop->mimeData();
        guarded([this, data] { addFromMime(data); });
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The phone page's window: the QR code and the address, beside the editor.
void CoverBox::startPhone()
{
    // Built once and reused: closing the window stops the page but keeps the widgets, and the next
    // press starts the page again.
    if (!phoneWindow_) {
        phoneWindow_ = new QDialog(window());
        phoneWindow_->setObjectName(QStringLiteral("phoneCoverWindow"));
        phoneWindow_->setWindowTitle(QStringLiteral("Обложка с телефона"));
        auto *box = new QGroupBox(QStringLiteral("Телефон"), phoneWindow_);
        auto *qr = new QLabel(box);
        qr->setObjectName(QStringLiteral("qrLabel"));
        qr->setAccessibleName(QStringLiteral("QR-код адреса страницы для телефона"));
        auto *address = new QLabel(box);
        address->setObjectName(QStringLiteral("addressLabel"));
        address->setWordWrap(true);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        address->setFocusPolicy(Qt::StrongFocus);
        address->setMinimumWidth(260);
        auto *row = new QHBoxLayout(box);
        row->addWidget(qr, 0, Qt::AlignTop);
        row->addWidget(address, 1);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, phoneWindow_);
        buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Закрыть"));
        auto *layout = new QVBoxLayout(phoneWindow_);
        layout->addWidget(box);
        layout->addWidget(buttons);
        phone_ = new PhonePanel(coverUpload(), box, qr, address, this);
        connect(buttons, &QDialogButtonBox::rejected, phoneWindow_, &QDialog::reject);
        // Closed by its button, Escape or the title bar: the page stops with it.
        connect(phoneWindow_, &QDialog::finished, this, [this] { phone_->stop(); });
    }
    // While the page is already served, another press only brings the window forward, so the
    // address in use by a phone does not change.
    if (!phone_->listening()) {
        // start() answers with the reason for a failure; an empty text means the page is open.
        const QString failure = phone_->start();
        if (!failure.isEmpty()) {
            ShowMessage(failure + QStringLiteral("\n\nСохраните снимок обложки в файл и выберите его кнопкой "
                                                 "«Обложка…»."));
            return;
        }
        // The address on one line, as it must be typed.
        auto *address = phoneWindow_->findChild<QLabel *>(QStringLiteral("addressLabel"));
        // Done after start(), since only then is there an address to measure. Word wrap would
        // otherwise break it over two lines.
        address->setMinimumWidth(address->fontMetrics().horizontalAdvance(phone_->server()->pageAddress().toString()) + 8);
    }
    phoneWindow_->show();
    phoneWindow_->raise();
    phoneWindow_->activateWindow();
    tellResult(window(), QStringLiteral("Страница для телефона открыта: %1").arg(phone_->server()->pageAddress().toString()));
}

void CoverBox::stopPhone()
{
    // The panel is made on the first use, so there may be nothing to stop.
    if (!phone_)
        return;
    // hide() does not emit finished(), so the page has to be stopped explicitly.
    phone_->stop();
    phoneWindow_->hide();
}

// The phone page: the photo is made a cover and kept on the request's thread;
// only its name reaches the editor, on the window's thread, as a file's does.
phone::Upload CoverBox::coverUpload()
{
    // The editor may be closed and deleted while a phone still has the page open. The pointer is
    // tested only inside onWindow(), on the thread that deletes widgets, so the box cannot vanish
    // between the test and the use.
    const QPointer<CoverBox> box(this);
    return {QStringLiteral("Обложка книги"), QStringLiteral("Снять обложку"),
            QStringLiteral("Снимите обложку книги спереди — она появится в окне книги на компьютере."),
            [box](const QByteArray &picture, phone::Server &server) {
                const QString closed = QStringLiteral("Окно книги на компьютере закрыто.");
                QByteArray cover;
                try {
                    // Decoded before the window is asked for anything, so a bad photo costs the
                    // editor nothing. The text returned is the answer to the phone.
                    cover = picture::coverFromBytes(picture);
                } catch (const picture::PictureError &error) {
                    return QStringLiteral("Снимок не прочитан: %1.").arg(error.Message());
                }
                const std::optional<QString> folder = server.onWindow([box] {
                    // An empty folder stands for every reason the box cannot take a cover:
                    // deleted, hidden or without a folder. Together with a missing result it leads
                    // to the same "closed" answer.
                    return box && box->window()->isVisible() ? box->folder_ : QString();
                });
                if (!folder || folder->isEmpty())
                    return closed;
                QString name;
                try {
                    // Stored on this thread, so a slow disk does not hold up the window.
                    name = covers::keep(*folder, cover);
                } catch (const EDatabaseError &error) {
                    return QStringLiteral("Обложка не сохранена на компьютере: %1").arg(error.Message());
                }
                // Asked a second time because the editor may have been closed while the file was
                // written. In that case the stored cover is named in no book by this handler, and
                // the phone is told that the window is closed.
                const std::optional<QString> words =
                    server.onWindow([box, name] { return box ? box->phoneCover(name) : QString(); });
                return words && !words->isEmpty() ? *words : closed;
            }};
}

QString CoverBox::phoneCover(const QString &name)
{
    // The empty result is what coverUpload() reads as "not taken", so the success text below must
    // never be empty.
    if (!window()->isVisible() || folder_.isEmpty())
        return {};
    showCover(name);
    tellResult(window(), QStringLiteral("Обложка получена с телефона. Она будет записана вместе с книгой."));
    return QStringLiteral("Обложка получена. Она будет записана вместе с книгой, когда на компьютере нажмут "
                          "«Сохранить».");
}
