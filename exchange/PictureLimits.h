#pragma once
// Every picture that comes from outside (a photo file, an upload from the
// phone, a cover) is read here and only here, under these limits, so that a
// file that claims to be small but unpacks to gigabytes, or one that is no
// picture at all, is refused with words a person understands.

#include "ExchangeError.h"

#include <QImage>

class QIODevice;

namespace picture {

// What may arrive: a phone photo is 2–8 MB; a cover is far less.
inline constexpr qint64 maxBytes = 15 * 1024 * 1024;
// Pixels a picture may have once unpacked (a 50-megapixel phone is the largest).
inline constexpr qint64 maxPixels = 50'000'000;
// Qt's own ceiling on one image allocation, in megabytes: 50 megapixels at
// 4 bytes each, with room to spare. Set by setQtAllocationLimit().
inline constexpr int qtAllocationLimitMb = 256;

class PictureError : public exchange::ExchangeError
{
public:
    using ExchangeError::ExchangeError;
};

// Sets Qt's image allocation limit; called by readPicture, so nobody forgets.
void setQtAllocationLimit();

// True when the bytes start like a picture Qt reads (JPEG, PNG, WebP, GIF,
// BMP, TIFF); the first 16 bytes are enough.
bool looksLikePicture(const QByteArray &start);

// How a picture is turned as it is read: as its pixels are stored (the
// barcode reader turns it itself), or upright by its EXIF orientation.
enum class Turn { AsStored, Upright };

// Reads a picture of at most maxBytes and maxPixels, converted to 8-bit
// grey when `grey` (what a barcode reader wants). Raises PictureError saying
// why it cannot be read: not a picture, too large, damaged. An animated
// picture gives its first frame.
QImage readPicture(const QByteArray &bytes, bool grey, Turn turn = Turn::AsStored);
// The same for a file; the error names the file.
QImage readPictureFile(const QString &path, bool grey, Turn turn = Turn::AsStored);

} // namespace picture
