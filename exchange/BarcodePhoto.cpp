#include "BarcodePhoto.h"

#include "PictureLimits.h"

#include <QPainter>
#include <QPolygonF>

// text() as UTF-8, as the next zxing-cpp gives it anyway.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace barcode {

namespace {

// A photo holds a few books at most; each round costs a whole search.
constexpr int mostBarcodes = 4;

// After the first barcode a quicker look: the next book's barcode in the
// same photo is as large and as sharp as the one found.
ZXing::DecodeHints hints(bool first)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13);
    hints.setTryHarder(first);
    hints.setTryRotate(true);
    hints.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Ignore);
    return hints;
}

// Paints a found barcode over, bars and all, so the next round finds the next one.
void cover(QImage &grey, const ZXing::Position &where)
{
    const QPointF left = (QPointF(where.topLeft().x, where.topLeft().y) + QPointF(where.bottomLeft().x, where.bottomLeft().y)) / 2;
    const QPointF right = (QPointF(where.topRight().x, where.topRight().y) + QPointF(where.bottomRight().x, where.bottomRight().y)) / 2;
    const QPointF along = right - left;
    const QPointF across(-along.y(), along.x()); // as long as the code is wide; EAN-13 bars are 0.7 of that
    const QPolygonF bars{left - 0.12 * along - 0.6 * across, right + 0.12 * along - 0.6 * across,
                         right + 0.12 * along + 0.6 * across, left - 0.12 * along + 0.6 * across};
    QPainter painter(&grey);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(bars);
}

} // namespace

// zxing-cpp 1.4's ReadBarcodes compares its results in a way that can abort
// on two copies of one barcode; ReadBarcode, one barcode at a time, never
// compares. So: one at a time, each painted over before the next.
QList<catalogue::Isbn> isbnsInImage(const QImage &image)
{
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    QList<catalogue::Isbn> found;
    QStringList seen;
    for (int round = 0; round < mostBarcodes; ++round) {
        const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                    int(grey.bytesPerLine()));
        const ZXing::Result result = ZXing::ReadBarcode(view, hints(round == 0));
        if (!result.isValid())
            break;
        const QString digits = QString::fromStdString(result.text());
        if (seen.contains(digits))
            break; // its bars were not all covered: nothing else is to be had
        seen << digits;
        cover(grey, result.position());
        if (!digits.startsWith(QLatin1String("978")) && !digits.startsWith(QLatin1String("979")))
            continue; // a shop's own code
        const std::optional<catalogue::Isbn> isbn = catalogue::parseIsbn(digits);
        if (isbn && isbn->checkDigitOk && !isbn->isbn13.startsWith(QLatin1String("9790")))
            found << *isbn;
    }
    return found;
}
QList<catalogue::Isbn> isbnsInPicture(const QByteArray &bytes)
{
    return isbnsInImage(picture::readPicture(bytes, true));
}

PhotoReading readPhoto(const QString &path)
{
    PhotoReading reading{path, {}, {}};
    try {
        reading.isbns = isbnsInImage(picture::readPictureFile(path, true));
    } catch (const picture::PictureError &error) {
        reading.error = error.Message();
    }
    return reading;
}

} // namespace barcode
