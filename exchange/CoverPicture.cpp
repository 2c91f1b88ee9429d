/*
 * Turns pictures into the JPEG bytes kept as a cover, and such bytes back into an image sized for
 * display. coverFromBytes and coverFromFile read their input upright and pass it to
 * coverFromImage, which limits, shrinks, flattens and encodes it. Failures there are raised as
 * PictureError, whereas coverShown answers with a null image.
 */
#include "CoverPicture.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace picture {

QByteArray coverFromImage(const QImage &image)
{
    if (image.isNull())
        throw PictureError(QStringLiteral("картинка пуста"));
    // Multiplied as qint64: 50000 by 50000 is 2.5 billion, more than an int holds.
    if (qint64(image.width()) * image.height() > maxPixels)
        throw PictureError(QStringLiteral("картинка слишком велика: больше %1 мегапикселей").arg(maxPixels / 1'000'000));
    // Only ever shrunk; a picture within coverLongSide keeps its size.
    QImage fitted = image;
    if (std::max(image.width(), image.height()) > coverLongSide)
        fitted = image.scaled(coverLongSide, coverLongSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Transparency over white (JPEG has none), into a new image: a copy made
    // from the pixels alone carries none of the texts the reader found,
    // which the JPEG writer would otherwise keep as comments.
    QImage opaque(fitted.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        const QImage source = fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < source.height(); ++y) {
            const auto *from = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            auto *to = reinterpret_cast<QRgb *>(opaque.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                const QRgb p = from[x];
                const int a = qAlpha(p);
                // Premultiplied colours already carry their alpha, so blending over white is just
                // adding 255 - a. Pure red at alpha 128 is stored as (128, 0, 0) and becomes (255,
                // 127, 127). No channel exceeds a, so no sum passes 255.
                to[x] = qRgb(qRed(p) + (255 - a), qGreen(p) + (255 - a), qBlue(p) + (255 - a));
            }
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(coverQuality);
    writer.setOptimizedWrite(true);
    if (!writer.write(opaque))
        throw PictureError(QStringLiteral("картинку не удалось сохранить: %1").arg(writer.errorString()));
    return encoded;
}

QImage coverShown(const QByteArray &cover, const QSize &box)
{
    setQtAllocationLimit();
    QBuffer buffer;
    buffer.setData(cover);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size comes from the header, so an oversized cover is turned away before its pixels are
    // decoded.
    const QSize full = reader.size();
    if (!full.isValid() || qint64(full.width()) * full.height() > maxPixels || box.isEmpty())
        return {};
    // A very flat picture would lose a side: 1000 by 2 in a box of 100 by 100 gives 100 by 0,
    // raised here to 100 by 1.
    const QSize shown = full.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (shown.width() >= full.width())
        return reader.read().scaled(shown, Qt::KeepAspectRatio, Qt::SmoothTransformation); // a small cover, enlarged
    // Must be set before read(): the picture is then reduced while decoding instead of being
    // unpacked at full size first.
    reader.setScaledSize(shown);
    reader.setQuality(100); // smooth scaling after the reduced decoding
    return reader.read();
}

QByteArray coverFromBytes(const QByteArray &bytes)
{
    return coverFromImage(readPicture(bytes, false, Turn::Upright));
}

QByteArray coverFromFile(const QString &path)
{
    // Read outside the try, so its errors pass unchanged; only those of coverFromImage, which
    // knows no path, get the file name put in front.
    const QImage image = readPictureFile(path, false, Turn::Upright);
    try {
        return coverFromImage(image);
    } catch (const PictureError &error) {
        throw PictureError(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error.Message()));
    }
}

} // namespace picture
