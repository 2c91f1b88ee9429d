#pragma once
// Pictures of barcodes for the tests and benchmarks, made with zxing-cpp's
// writer and then treated as a phone would: printed on a page, turned a few
// degrees, scaled, blurred a little and saved as JPEG.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace pictures {

// `count` valid ISBN-13s, 978 and 979 alike, different for each `seed`.
QStringList isbns(int count, int seed = 0);
// The 13 digits with the check digit EAN-13 wants for these 12.
QString withCheckDigit(const QString &twelveDigits);

// A clean barcode: black bars on white, `moduleWidth` pixels a bar.
QImage ean13(const QString &digits, int moduleWidth = 3);
// The same with a 5-digit add-on (a price) to its right, drawn module by module.
QImage ean13WithAddOn(const QString &digits, const QString &addOn, int moduleWidth = 3);
QImage qrCode(const QString &text, int size = 300);

struct Photo
{
    double degrees = 7; // turned
    double scale = 1;   // then scaled
    double blur = 0.6;  // then blurred: scaled down by this, and back
    int width = 1200;   // the page the barcode is printed on
    int height = 900;
    int quality = 70;   // JPEG
};

// The picture on a page-coloured background, as the photo says; JPEG bytes.
QByteArray photoOf(const QImage &picture, const Photo &photo = {});
// A page with no barcode at all (some lines of "text").
QByteArray pageWithoutBarcode(const Photo &photo = {});

// A PNG whose header says it is `width` × `height` grey pixels; its data is
// far too short. What a bomb looks like to a reader that trusts the header.
QByteArray pngBomb(int width, int height);

} // namespace pictures
