/*
 * Turns bytes or a file into a QImage, with the cheap checks first: byte count, leading signature,
 * JPEG end marker, and only then the pixel count. The file route makes the first two checks itself
 * before loading anything, then hands its bytes to the in-memory route, so both end in readFrom.
 * Each refusal is a PictureError, and the file route catches it once to put the file name in
 * front.
 */
#include "PictureLimits.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace picture {

void setQtAllocationLimit()
{
    // Qt's default (128 MB) would refuse a 50-megapixel photo in 32 bits.
    if (QImageReader::allocationLimit() != qtAllocationLimitMb)
        QImageReader::setAllocationLimit(qtAllocationLimitMb);
}

bool looksLikePicture(const QByteArray &start)
{
    // A part past the end is empty, so input that is too short simply fails to match; WebP reaches
    // furthest, to byte 11.
    const auto starts = [&](const char *magic, qsizetype at = 0) {
        return start.mid(at).startsWith(QByteArray(magic));
    };
    return starts("\xFF\xD8\xFF") || starts("\x89PNG\r\n\x1A\n") || (starts("RIFF") && starts("WEBP", 8))
           || starts("GIF87a") || starts("GIF89a") || starts("BM") || starts("II*\0") || starts("MM\0*");
}

namespace {

PictureError notAPicture()
{
    return PictureError(QStringLiteral("это не фотография и не картинка (годятся JPEG, PNG, WebP)"));
}

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024 * 1024), 'f', 1);
}

void checkBytes(qint64 size)
{
    if (size > maxBytes)
        throw PictureError(QStringLiteral("файл слишком велик: %1 МБ, можно не больше %2 МБ")
                               .arg(megabytes(size), megabytes(maxBytes)));
}

// A JPEG cut short (a download that broke off) still decodes, its lower
// part grey: its last scan must be followed by the end marker.
bool cutShortJpeg(const QByteArray &bytes)
{
    if (!bytes.startsWith("\xFF\xD8\xFF"))
        return false;
    // The search starts from the last scan, so the end marker of a thumbnail embedded earlier does
    // not pass for the picture's own.
    const qsizetype scan = bytes.lastIndexOf(QByteArray("\xFF\xDA", 2));
    return scan < 0 || bytes.indexOf(QByteArray("\xFF\xD9", 2), scan) < 0;
}

QImage readFrom(QIODevice *device, bool grey, Turn turn)
{
    setQtAllocationLimit();
    QImageReader reader(device);
    reader.setAutoTransform(turn == Turn::Upright);
    const QSize size = reader.size();
    if (!reader.canRead()) // it starts like a picture (checked before)
        throw PictureError(QStringLiteral("картинку не удалось прочитать: файл повреждён или обрезан"));
    // Asked before read(), so an oversized picture is refused without unpacking it. The product is
    // taken in 64 bits: 50000 × 50000 is 2,500,000,000, more than a 32-bit int holds.
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        throw PictureError(QStringLiteral("картинка слишком велика: %1 × %2 точек, можно не больше %3 мегапикселей")
                               .arg(size.width())
                               .arg(size.height())
                               .arg(maxPixels / 1'000'000));
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(QStringLiteral("картинку не удалось прочитать: %1").arg(reader.errorString()));
    // A format that gives no size before reading is checked once read.
    if (qint64(image.width()) * image.height() > maxPixels)
        throw PictureError(QStringLiteral("картинка слишком велика: больше %1 мегапикселей").arg(maxPixels / 1'000'000));
    if (grey && image.format() != QImage::Format_Grayscale8)
        image.convertTo(QImage::Format_Grayscale8);
    return image;
}
} // namespace

QImage readPicture(const QByteArray &bytes, bool grey, Turn turn)
{
    checkBytes(bytes.size());
    if (!looksLikePicture(bytes.left(16)))
        throw notAPicture();
    if (cutShortJpeg(bytes))
        throw PictureError(QStringLiteral("картинку не удалось прочитать: файл повреждён или обрезан"));
    QByteArray copy = bytes; // QBuffer wants a non-const array; this shares the data
    // The buffer only points at the copy, which therefore has to live until readFrom returns.
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(&buffer, grey, turn);
}

QImage readPictureFile(const QString &path, bool grey, Turn turn)
{
    QFile file(path);
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw PictureError(QStringLiteral("файл не открывается: %1").arg(file.errorString()));
        checkBytes(file.size());
        // peek leaves the position at the start, so readAll below still gets the whole file.
        if (!looksLikePicture(file.peek(16)))
            throw notAPicture();
        return readPicture(file.readAll(), grey, turn);
    } catch (const PictureError &error) {
        // Both texts go into one arg call, so a "%2" inside the file name is not taken for a
        // placeholder.
        throw PictureError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error.Message()));
    }
}

} // namespace picture
