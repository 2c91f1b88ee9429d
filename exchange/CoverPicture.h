#pragma once
// A cover as it is kept: a picture from outside (a file, the clipboard, a
// drop, the lookup, the phone) read under the limits of PictureLimits.h,
// turned upright by its EXIF orientation, made at most coverLongSide pixels
// on its long side and encoded again as JPEG. Never the bytes that came in:
// nothing of their metadata (a phone's GPS position, the camera, comments)
// reaches the catalogue's folder or its backups.

#include "PictureLimits.h"

#include <QByteArray>
#include <QImage>

namespace picture {

inline constexpr int coverLongSide = 1200;
inline constexpr int coverQuality = 88;

// The picture in `bytes` as a cover to keep. Raises PictureError saying why
// it cannot be (not a picture, too large, damaged).
QByteArray coverFromBytes(const QByteArray &bytes);
// The same for a file; the error names the file.
QByteArray coverFromFile(const QString &path);
// A picture already decoded (the clipboard's), at most maxPixels.
QByteArray coverFromImage(const QImage &image);

// A kept cover (JPEG) fitted to `box` pixels: decoded at a reduced size
// where JPEG allows it, then scaled smoothly, so that a thumbnail never holds
// the whole picture in memory. A null image for bytes that are none.
QImage coverShown(const QByteArray &cover, const QSize &box);

} // namespace picture
