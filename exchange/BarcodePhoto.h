#pragma once
// ISBNs read from the EAN-13 barcodes in a photo (a book's back cover taken
// with a phone: tilted, a little blurred, upside down). Bookland numbers
// (978, 979) count; an EAN-13 of a shop's own goods (460…) or a QR code does
// not, and a 5-digit price add-on beside the barcode is ignored. The picture
// is read under the limits of PictureLimits.h. No windows: the scanning
// window, the phone server and stellana-barcode share it.

#include "Isbn.h"

#include <QImage>
#include <QList>
#include <QString>

namespace barcode {

// The ISBNs in a picture, each once, in the order found.
QList<catalogue::Isbn> isbnsInImage(const QImage &image);

// The same for a picture's bytes (an upload); raises picture::PictureError
// when they are not a picture or exceed the limits.
QList<catalogue::Isbn> isbnsInPicture(const QByteArray &bytes);

struct PhotoReading
{
    QString path;
    QList<catalogue::Isbn> isbns;
    QString error; // why the file could not be read as a picture; empty when it was
};

// Reads one photo file; never raises.
PhotoReading readPhoto(const QString &path);

} // namespace barcode
