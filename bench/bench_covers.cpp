// Covers: a 12-megapixel phone photo made into a cover as the editor does
// (decoded under the limits, turned upright, fitted to 1,200 pixels,
// encoded again, kept under its SHA-256), beside the bare decoding of the
// same photo with Qt; and the cover's thumbnail for the editor, read back.

#include "BarcodePictures.h"
#include "BookCatalogue.h"
#include "CoverPicture.h"
#include "CoverStore.h"
#include "Smoke.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace benchsupport;

const QByteArray &phonePhoto()
{
    static const QByteArray photo = pictures::photoOf(
        pictures::ean13(pictures::isbns(1, 99).first(), 3),
        {.degrees = 7, .scale = 3, .blur = 0.7, .width = 4000, .height = 3000, .quality = 85});
    return photo;
}

// The baseline: Qt decoding the photo, nothing else.
void BM_Photo12MPDecodedOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage::fromData(phonePhoto()));
}

void BM_Photo12MPToCover(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray cover = picture::coverFromBytes(phonePhoto());
        bytes = cover.size();
        benchmark::DoNotOptimize(covers::keep(folder, cover));
    }
    state.counters["cover_bytes"] = double(bytes);
    state.counters["photo_bytes"] = double(phonePhoto().size());
}

void BM_CoverThumbnail(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    const QString name = covers::keep(folder, picture::coverFromBytes(phonePhoto()));
    for (auto _ : state) {
        const QImage image = QImage::fromData(covers::read(folder, name), "JPEG");
        benchmark::DoNotOptimize(image.scaled(240, 340, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

} // namespace

BENCHMARK(BM_Photo12MPDecodedOnly)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2.0));
BENCHMARK(BM_Photo12MPToCover)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2.0));
BENCHMARK(BM_CoverThumbnail)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(1.0));

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
