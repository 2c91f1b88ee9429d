/*
 * Turns digits or text into module grids, paints those into QImages, and for the photo functions
 * lays the picture on a tinted page, blurs it and encodes it as JPEG. The helpers in the unnamed
 * namespaces hold the shared drawing and encoding steps. No state is kept between calls, so equal
 * arguments draw equal pictures. pngBomb stands apart: it assembles PNG bytes by hand and never
 * allocates an image of the claimed size.
 */
#include "BarcodePictures.h"

#include <QBuffer>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace pictures {

// Needs exactly 12 digits. Odd indexes weigh 3, even ones 1: 978030640615 sums to 93, so the check
// digit is 7. The outer % 10 turns 10 into 0 when the sum already ends in 0.
QString withCheckDigit(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelveDigits.at(i).digitValue() * (i % 2 ? 3 : 1);
    return twelveDigits + QString::number((10 - sum % 10) % 10);
}

// The prefix follows how many numbers were accepted so far: the 4th, 8th and so on start with 979,
// so a count below 4 gives 978 only. A duplicate leaves the list as it was and is drawn again.
QStringList isbns(int count, int seed)
{
    QRandomGenerator random(quint32(4242 + seed));
    QStringList numbers;
    while (numbers.size() < count) {
        QString twelve = numbers.size() % 4 == 3 ? QStringLiteral("979") : QStringLiteral("978");
        // 979-0 is for printed music, not books
        twelve += QString::number(random.bounded(1, 10));
        for (int i = 0; i < 8; ++i)
            twelve += QString::number(random.bounded(10));
        const QString number = withCheckDigit(twelve);
        if (!numbers.contains(number))
            numbers << number;
    }
    return numbers;
}

namespace {

// A one-row matrix is stretched to the full height; with more rows, the integer division can leave
// a white strip at the bottom.
QImage fromMatrix(const ZXing::BitMatrix &matrix, int moduleWidth, int height)
{
    QImage image(matrix.width() * moduleWidth, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    for (int x = 0; x < matrix.width(); ++x) {
        for (int y = 0; y < matrix.height(); ++y) {
            if (matrix.get(x, y)) {
                const int rowHeight = std::max(1, height / matrix.height());
                painter.fillRect(x * moduleWidth, y * rowHeight, moduleWidth,
                                 matrix.height() == 1 ? height : rowHeight, Qt::black);
            }
        }
    }
    return image;
}

} // namespace

QImage ean13(const QString &digits, int moduleWidth)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::EAN13);
    writer.setMargin(10);
    // Width 0 and height 1 ask for the smallest matrix, so fromMatrix alone sets the pixel size:
    // moduleWidth 3 gives a height of 180.
    const ZXing::BitMatrix matrix = writer.encode(digits.toStdString(), 0, 1);
    return fromMatrix(matrix, moduleWidth, 60 * moduleWidth);
}

namespace {

// The add-on's modules: its start, then each digit in the L or G code its
// check digit chooses, with "01" between digits.
QString addOnModules(const QString &digits)
{
    static const char *const l[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char *const g[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
    static const char *const parity[] = {"GGLLL", "GLGLL", "GLLGL", "GLLLG", "LGGLL",
                                         "LLGGL", "LLLGG", "LGLGL", "LGLLG", "LLGLG"};
    // The sum's last digit picks the parity row: 51299 gives 15 + 9 + 6 + 81 + 27 = 138, so row 8,
    // LGLLG.
    int sum = 0;
    for (int i = 0; i < 5; ++i)
        sum += digits.at(i).digitValue() * (i % 2 ? 9 : 3);
    // Five digits make 47 modules: 4 to start, 5 × 7 for the digits, 4 × 2 between them.
    QString modules = QStringLiteral("1011");
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            modules += QStringLiteral("01");
        const int d = digits.at(i).digitValue();
        modules += QLatin1String(parity[sum % 10][i] == 'L' ? l[d] : g[d]);
    }
    return modules;
}

} // namespace

QImage ean13WithAddOn(const QString &digits, const QString &addOn, int moduleWidth)
{
    const QImage main = ean13(digits, moduleWidth);
    // The gap is counted from the last bar, not from the image's edge, which lies beyond a white
    // margin.
    int lastBar = main.width() - 1; // the main symbol's last black column
    while (lastBar > 0 && qGray(main.pixel(lastBar, main.height() / 2)) > 128)
        --lastBar;
    const QString modules = addOnModules(addOn);
    constexpr int gap = 9;   // modules between the symbols (7 to 12 is the rule)
    constexpr int quiet = 10; // modules of white around
    const int left = quiet * moduleWidth + lastBar + 1 + gap * moduleWidth;
    QImage image(left + (int(modules.size()) + quiet) * moduleWidth, main.height(), QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    // Drawn before the add-on, whose bars may fall on this image's white right margin and would be
    // painted over.
    painter.drawImage(quiet * moduleWidth, 0, main);
    const int top = main.height() / 6; // the add-on's bars start lower, under its digits
    for (int i = 0; i < modules.size(); ++i)
        if (modules.at(i) == QLatin1Char('1'))
            painter.fillRect(left + i * moduleWidth, top, moduleWidth, main.height() - top, Qt::black);
    return image;
}

QImage qrCode(const QString &text, int size)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(4);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdString(), size, size);
    // Sized from the matrix, not from the requested size, so the loops fit whatever the writer
    // returns.
    QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

namespace {

QByteArray jpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

QImage page(const Photo &photo)
{
    QImage image(photo.width, photo.height, QImage::Format_RGB32);
    image.fill(QColor(0xF2, 0xE8, 0xD5)); // a page, not white
    return image;
}

// Shrinking and enlarging loses detail but keeps the page's size: 0.6 takes 1200 × 900 to 720 ×
// 540 and back. A blur outside 0 to 1, or at either end, changes nothing.
QByteArray finish(QImage image, const Photo &photo)
{
    if (photo.blur > 0 && photo.blur < 1) {
        const QSize size = image.size();
        image = image.scaled(size * photo.blur, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return jpeg(image, photo.quality);
}

} // namespace

QByteArray photoOf(const QImage &picture, const Photo &photo)
{
    QImage image = page(photo);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // These act on the drawing in reverse order: it is scaled, then turned, then moved to the
    // page's centre.
    painter.translate(photo.width / 2.0, photo.height / 2.0);
    painter.rotate(photo.degrees);
    painter.scale(photo.scale, photo.scale);
    // The loop below writes 32-bit pixels and needs an alpha channel for the transparent ones.
    QImage printed = picture.convertToFormat(QImage::Format_ARGB32);
    // the page shows through the white of the print
    for (int y = 0; y < printed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(printed.scanLine(y));
        for (int x = 0; x < printed.width(); ++x)
            line[x] = qGray(line[x]) > 128 ? qRgba(0, 0, 0, 0) : qRgb(20, 20, 30);
    }
    // Centred on the origin, so the picture turns about its own middle.
    painter.drawImage(QPointF(-printed.width() / 2.0, -printed.height() / 2.0), printed);
    painter.end();
    return finish(image, photo);
}

QByteArray pageWithoutBarcode(const Photo &photo)
{
    QImage image = page(photo);
    QPainter painter(&image);
    painter.rotate(photo.degrees);
    for (int y = 60; y < photo.height - 40; y += 28)
        painter.fillRect(60, y, photo.width - 120 - (y * 37) % 200, 12, QColor(40, 40, 40));
    painter.end();
    return finish(image, photo);
}

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, the CRC covers type and data; 13 bytes of data make a 25-byte
// chunk.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(data.size()), bytes.data());
    const QByteArray body = QByteArray(type) + data;
    bytes += body;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(body), crc.data());
    return bytes + crc;
}

} // namespace

QByteArray pngBomb(int width, int height)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 0; // grey
    // Rows of zeros squeeze to almost nothing: a few kilobytes claim gigabytes.
    const QByteArray rows = qCompress(QByteArray(4 * 1024 * 1024, '\0'), 9).mid(4);
    // The mid(4) above removed the length qCompress puts in front, leaving the bare zlib stream
    // IDAT needs. At 50000 × 50000 its 4 MiB fill only 83 whole rows.
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) + chunk("IEND", {});
}

} // namespace pictures
