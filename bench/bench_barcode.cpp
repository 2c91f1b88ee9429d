// Reading barcodes from photos: a 12-megapixel phone photo through the
// program's reader (JPEG decoding, the limits, zxing-cpp) beside zxing-cpp
// alone on the same pixels; 100 photo files through the scanning window's
// "Распознать штрихкоды на фотографиях…" beside the bare decode of the same
// files (each read with Qt, then zxing-cpp), with the longest the window's
// event loop waited meanwhile. Runs on the offscreen platform.

#include "BarcodePhoto.h"
#include "BarcodePictures.h"
#include "BookCatalogue.h"
#include "PictureLimits.h"
#include "RunningProgram.h"
#include "Smoke.h"
#include "ScanWindow.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "Smoke.h"

#include <benchmark/benchmark.h>

namespace {

using namespace benchsupport;

// 100 photos; 10 in a smoke run, which only shows the benchmark still runs.
int photoCount()
{
    return smokeRun() ? 10 : 100;
}

// A 4000 × 3000 photo with the barcode across a quarter of its width, as a
// phone held at reading distance takes it.
const QByteArray &phonePhoto()
{
    static const QByteArray photo = pictures::photoOf(
        pictures::ean13(pictures::isbns(1, 99).first(), 3),
        {.degrees = 7, .scale = 3, .blur = 0.7, .width = 4000, .height = 3000, .quality = 85});
    return photo;
}

ZXing::DecodeHints bareHints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN13);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    return hints;
}

// zxing-cpp alone: a file read with Qt, in grey, its first barcode. (ReadBarcodes,
// all of them, aborts in zxing-cpp 1.4 on these very photos.)
int bareDecode(const QString &path)
{
    QImage image(path);
    image.convertTo(QImage::Format_Grayscale8);
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    return int(ZXing::ReadBarcode(view, bareHints()).isValid());
}

void BM_PhonePhoto12MP(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<catalogue::Isbn> isbns = barcode::isbnsInPicture(phonePhoto());
        if (isbns.size() != 1)
            state.SkipWithError("the barcode was not read");
    }
    state.counters["megapixels"] = 12;
}

// The worst case: 12 megapixels searched all over, with nothing to find.
void BM_PhonePhoto12MPWithoutBarcode(benchmark::State &state)
{
    static const QByteArray photo =
        pictures::pageWithoutBarcode({.degrees = 4, .width = 4000, .height = 3000, .quality = 85});
    for (auto _ : state) {
        if (!barcode::isbnsInPicture(photo).isEmpty())
            state.SkipWithError("a barcode where there is none");
    }
}

// The same photo through Qt's JPEG reader and zxing-cpp alone.
void BM_PhonePhoto12MPBareZxing(benchmark::State &state)
{
    for (auto _ : state) {
        QImage image = QImage::fromData(phonePhoto(), "JPEG");
        image.convertTo(QImage::Format_Grayscale8);
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                    int(image.bytesPerLine()));
        if (!ZXing::ReadBarcode(view, bareHints()).isValid())
            state.SkipWithError("the barcode was not read");
    }
}

// The 100 photo files (1600 × 1200, each its own ISBN, turned and blurred a little).
const QStringList &photoFiles()
{
    static QTemporaryDir folder;
    static QStringList files;
    if (files.isEmpty()) {
        const QStringList isbns = pictures::isbns(photoCount(), 31);
        for (int i = 0; i < photoCount(); ++i) {
            const QString path = folder.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(pictures::photoOf(pictures::ean13(isbns.at(i)),
                                         {.degrees = 5.0 + i % 6, .scale = 1.5, .width = 1600, .height = 1200}));
            files << path;
        }
    }
    return files;
}

void BM_HundredPhotosBare(benchmark::State &state)
{
    const QStringList &files = photoFiles();
    for (auto _ : state) {
        int found = 0;
        for (const QString &file : files)
            found += bareDecode(file);
        if (found != photoCount())
            state.SkipWithError("not every barcode was read");
    }
}

// The program's reader on the same files, without the window.
void BM_HundredPhotosReader(benchmark::State &state)
{
    const QStringList &files = photoFiles();
    for (auto _ : state) {
        qsizetype found = 0;
        for (const QString &file : files)
            found += barcode::readPhoto(file).isbns.size();
        if (found != photoCount())
            state.SkipWithError("not every barcode was read");
    }
}

// From the click to the summary line, in a scanning window on screen; a
// 5 ms timer meanwhile measures how long the window's loop was kept waiting.
void BM_HundredPhotosInTheWindow(benchmark::State &state)
{
    const QStringList &files = photoFiles();
    RunningProgram program(catalogueFolderOf(100));
    double longestWait = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScanWindow window(*Form1);
        window.show();
        auto *photos = window.findChild<QPushButton *>(QStringLiteral("photosButton"));
        auto *scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));
        QTimer::singleShot(0, &window, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QStringList quoted;
            for (const QString &file : files)
                quoted << QLatin1Char('"') + QFileInfo(file).fileName() + QLatin1Char('"');
            dialog->setDirectory(QFileInfo(files.first()).absolutePath());
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(QLatin1Char(' ')));
            state.ResumeTiming(); // from the dialog's "Открыть"
            static_cast<QDialog *>(dialog)->accept();
        });
        QElapsedTimer tick;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, &window, [&] {
            if (tick.isValid())
                longestWait = std::max(longestWait, double(tick.elapsed()));
            tick.restart();
        });
        beat.start(5);
        photos->click();
        while (!photos->isEnabled())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        beat.stop();
        if (scanned->count() != photoCount())
            state.SkipWithError("not every photo gave its book");
        state.ResumeTiming();
    }
    state.counters["longest_wait_ms"] = longestWait;
}

} // namespace

BENCHMARK(BM_PhonePhoto12MP)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3.0));
BENCHMARK(BM_PhonePhoto12MPWithoutBarcode)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3.0));
BENCHMARK(BM_PhonePhoto12MPBareZxing)->Unit(benchmark::kMillisecond)->MinTime(benchsupport::minTime(3.0));
BENCHMARK(BM_HundredPhotosBare)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_HundredPhotosReader)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3));
BENCHMARK(BM_HundredPhotosInTheWindow)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::iterations(3));

int main(int argc, char **argv)
{
    return runOffscreen<QApplication>(argc, argv);
}
