// Covers: a 12-megapixel phone photo made into a cover as the editor does
// (decoded under the limits, turned upright, fitted to 1,200 pixels,
// encoded again, kept under its SHA-256), beside the bare decoding of the
// same photo with Qt; the same through the editor's cover box, from the file
// to its thumbnail shown, the window's thread watched by a 10 ms timer; and
// the cover's thumbnail for the editor, read back.

#include "BarcodePictures.h"
#include "BookCatalogue.h"
#include "CoverPicture.h"
#include "CoverBox.h"
#include "CoverStore.h"
#include "LoopLateness.h"
#include "Smoke.h"

#include <QApplication>
#include <QBuffer>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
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

// A 12-megapixel photo with a camera's grain: a few megabytes, as a phone
// gives them, slower to decode than the flat page of phonePhoto().
const QByteArray &grainyPhoto()
{
    static const QByteArray photo = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QRandomGenerator random(12);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grain = int(random.bounded(24u)) - 12;
                line[x] = qRgb(qBound(0, x / 20 + grain, 255), qBound(0, y / 15 + grain, 255),
                               qBound(0, 140 + grain, 255));
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        return bytes;
    }();
    return photo;
}

const QByteArray &photo(std::int64_t which)
{
    return which ? grainyPhoto() : phonePhoto();
}

// The baseline: Qt decoding the photo, nothing else.
void BM_Photo12MPDecodedOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QImage::fromData(photo(state.range(0))));
    state.counters["photo_bytes"] = double(photo(state.range(0)).size());
}

void BM_Photo12MPToCover(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray cover = picture::coverFromBytes(photo(state.range(0)));
        bytes = cover.size();
        benchmark::DoNotOptimize(covers::keep(folder, cover));
    }
    state.counters["cover_bytes"] = double(bytes);
    state.counters["photo_bytes"] = double(photo(state.range(0)).size());
}

// "Обложка…" in the editor with the photo's file: from the choice to the
// thumbnail shown, the work on the runner; the longest the window's thread
// was kept from its events meanwhile.
void BM_Photo12MPInTheEditor(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    const QString path = dir.filePath(QStringLiteral("снимок.jpg"));
    const QByteArray &bytes = photo(state.range(0));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        state.SkipWithError("the photo could not be written");
        return;
    }
    file.close();
    CoverBox box;
    box.setFolder(folder);
    box.show();
    auto *shown = box.findChild<QLabel *>(QStringLiteral("coverPicture"));
    qint64 stall = 0;
    for (auto _ : state) {
        LoopLateness loop;
        box.addFromFile(path);
        QElapsedTimer waited;
        waited.start();
        while (shown->pixmap().isNull() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        stall = std::max(stall, loop.longest());
        state.PauseTiming();
        if (box.coverName().isEmpty() || shown->pixmap().isNull()) {
            state.SkipWithError("the cover was not shown");
            return;
        }
        // Written again next time, as a new picture is.
        QFile::remove(covers::pathOf(folder, box.coverName()));
        box.showCover({});
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = double(stall);
}

void BM_CoverThumbnail(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("обложки"));
    const QString name = covers::keep(folder, picture::coverFromBytes(phonePhoto()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(picture::coverShown(covers::read(folder, name), QSize(240, 340)));
    }
}

} // namespace

// Argument 0: the flat barcode photo; 1: the grainy one.
BENCHMARK(BM_Photo12MPDecodedOnly)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2.0));
BENCHMARK(BM_Photo12MPToCover)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(2.0));
BENCHMARK(BM_Photo12MPInTheEditor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(10));
BENCHMARK(BM_CoverThumbnail)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(1.0));

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
