// ISBNs read from photos of barcodes that this test makes itself (zxing-cpp's
// writer, then turned, scaled, blurred and saved as JPEG at 70%): the reader,
// pictures that hold no ISBN, files refused under the picture limits,
// stellana-barcode, and "Распознать штрихкоды на фотографиях…" in the
// scanning window.

#include "TestSettings.h"
#include "BarcodePhoto.h"
#include "BarcodePictures.h"
#include "IsbnLookup.h"
#include "PictureLimits.h"
#include "ProgramFixture.h"
#include "ScanWindow.h"
#include "Unit1.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Must stand before the zxing-cpp header: it makes text() give a UTF-8 std::string, which
// addOnIgnored() hands to QString::fromStdString. Without it the older interface returns a wide
// string.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace {

// Gives back the full path, or an empty string when the file can't be opened or takes fewer bytes
// than given. The file is closed on return, so the reader opens a finished one.
QString write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// Keeps order and repeats, so a comparison with the expected list also fails when one barcode is
// reported twice.
QStringList numbers(const QList<catalogue::Isbn> &isbns)
{
    QStringList digits;
    for (const catalogue::Isbn &isbn : isbns)
        digits << isbn.isbn13;
    return digits;
}

} // namespace

class TestBarcode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void phonePhotos_data();
    void phonePhotos();
    void noIsbn_data();
    void noIsbn();
    void refused_data();
    void refused();
    void addOnIgnored();
    void twoOnOnePhoto();
    void commandLine();
    void scanningWindow();

private:
    // Lives as long as the test object, so the folder is there for all the tests and is removed
    // after the last.
    QTemporaryDir config_;
};

void TestBarcode::initTestCase()
{
    keepUserSettingsIn(config_.path());
}

// Runs before every test and again before each data row, so no row depends on consent left by
// another. scanningWindow() relies on it: the line it expects for the unknown book says that the
// internet search is off.
void TestBarcode::init()
{
    lookup::setConsent(false); // no network: unknown books are listed as not found
}

// Twenty ISBNs, each photographed a little differently; all are read.
void TestBarcode::phonePhotos_data()
{
    QTest::addColumn<QString>("isbn");
    QTest::addColumn<QByteArray>("photo");
    const QStringList isbns = pictures::isbns(20);
    for (int i = 0; i < isbns.size(); ++i) {
        pictures::Photo photo;
        // The tilt runs from 5 to 10 degrees, to the other side for odd i, and every fifth photo
        // gets a half turn more. For i = 4 that is 9 + 180 = 189 degrees, for i = 9 it is -8 + 180
        // = 172.
        photo.degrees = (5 + i % 6) * (i % 2 ? -1 : 1) + (i % 5 == 4 ? 180 : 0); // some upside down
        // From 0.80 for the first photo to 1.75 for the twentieth, so both shrunken and enlarged
        // barcodes are covered.
        photo.scale = 0.8 + 0.05 * i;
        // Goes from 0.7 to 0.835 and starts again at i = 10, so each blur is met at two scales.
        photo.blur = 0.7 + 0.015 * (i % 10);
        QTest::addRow("%s turned %.0f° scaled %.2f", qPrintable(isbns.at(i)), photo.degrees, photo.scale)
            << isbns.at(i) << pictures::photoOf(pictures::ean13(isbns.at(i), 3), photo);
    }

}

void TestBarcode::phonePhotos()
{
    QFETCH(QString, isbn);
    QFETCH(QByteArray, photo);
    // A list of exactly one: a second, misread number fails the row as much as a missing one.
    QCOMPARE(numbers(barcode::isbnsInPicture(photo)), QStringList{isbn});
}

void TestBarcode::noIsbn_data()
{
    QTest::addColumn<QByteArray>("photo");
    QTest::newRow("a page without a barcode") << pictures::pageWithoutBarcode();
    // A shop's own goods: a valid EAN-13, but no book.
    QTest::newRow("EAN-13 460…") << pictures::photoOf(pictures::ean13(pictures::withCheckDigit("460123456789")));
    // The digits are a valid ISBN-13, so what rules this out is the kind of code and not its
    // content.
    QTest::newRow("a QR code holding an ISBN") << pictures::photoOf(pictures::qrCode("9785170904341"));
    // Some ISBNs begin with 979 too, so the first three digits don't decide; the 0 after them
    // does. The weighted sum of the twelve digits is 115, which makes the check digit 5, so a
    // wrong check digit is not the reason for the refusal.
    QTest::newRow("EAN-13 979-0 (printed music)")
        << pictures::photoOf(pictures::ean13(pictures::withCheckDigit("979012345678")));
}

void TestBarcode::noIsbn()
{
    QFETCH(QByteArray, photo);
    // An empty list means that the picture was read and holds no ISBN. Bytes that can't be read as
    // a picture throw instead, as refused() checks.
    QCOMPARE(numbers(barcode::isbnsInPicture(photo)), QStringList());
}

// Each is refused with words, before its pixels are unpacked.
void TestBarcode::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("says");
    // refused() saves every row under the same .jpg name, so these words can come only from the
    // content.
    QTest::newRow("text named .jpg") << QByteArray("ISBN 978-5-17-090434-1\n") << "это не фотография";
    QTest::newRow("empty") << QByteArray() << "это не фотография";
    // Unpacked at four bytes a pixel this would take 1.6 GB. The expected words carry both sides,
    // so the size has to be known from the header.
    QTest::newRow("PNG bomb 20000 × 20000") << pictures::pngBomb(20000, 20000) << "слишком велика: 20000 × 20000";
    QByteArray large = pictures::photoOf(pictures::ean13(pictures::isbns(1).first()));
    // An ordinary photo with zeros after it: the file is over the limit by the photo's own length,
    // while its width and height are acceptable. Only the count of bytes can refuse it.
    large.append(QByteArray(picture::maxBytes, '\0'));
    QTest::newRow("over 15 MB") << large << "файл слишком велик";
    // The first 200 bytes still begin as a JPEG does, so the file passes as a picture and fails
    // later, in decoding. Hence other words than for the text file.
    QTest::newRow("JPEG cut short") << pictures::photoOf(pictures::ean13(pictures::isbns(1).first())).left(200)
                                    << "не удалось прочитать";
}

// Sends the same bytes through both entrances: readPhoto() takes a path and returns the error as
// text, isbnsInPicture() takes bytes and throws.
void TestBarcode::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString path = write(folder.path(), QStringLiteral("снимок.jpg"), bytes);
    QVERIFY(!path.isEmpty());
    const barcode::PhotoReading reading = barcode::readPhoto(path);
    // The message opens with the bare file name, without the folder, so it can be shown as it is
    // among those of other files.
    QVERIFY2(reading.error.startsWith(QStringLiteral("снимок.jpg: ")), qPrintable(reading.error));
    QVERIFY2(reading.error.contains(says), qPrintable(reading.error));
    QVERIFY(reading.isbns.isEmpty());
    QVERIFY_THROWS_EXCEPTION(picture::PictureError, barcode::isbnsInPicture(bytes));
}

// A price beside the number, as many books carry: the ISBN alone. (That the
// picture holds a readable add-on is checked with zxing-cpp asked for it.)
void TestBarcode::addOnIgnored()
{
    const QString isbn = pictures::isbns(1, 40).first();
    const QImage printed = pictures::ean13WithAddOn(isbn, QStringLiteral("52495"));
    ZXing::DecodeHints withAddOn;
    withAddOn.setFormats(ZXing::BarcodeFormat::EAN13);
    withAddOn.setEanAddOnSymbol(ZXing::EanAddOnSymbol::Read);
    withAddOn.setTryHarder(true);
    // The view only points at the pixels, so the image must outlive it, and Lum means one byte a
    // pixel. The line length is passed because QImage pads lines to four bytes: a width of 301
    // takes 304.
    const ZXing::ImageView view(printed.constBits(), printed.width(), printed.height(), ZXing::ImageFormat::Lum,
                                int(printed.bytesPerLine()));
    // With the add-on asked for, the text is 13 digits, a space and 5 digits, 19 characters in
    // all. A reader that took such text whole would not have an ISBN.
    QCOMPARE(QString::fromStdString(ZXing::ReadBarcode(view, withAddOn).text()), isbn + QStringLiteral(" 52495"));
    QCOMPARE(numbers(barcode::isbnsInPicture(pictures::photoOf(printed, {.degrees = -6}))), QStringList{isbn});
}

// Two books side by side in one photo: both, in the order they are found, each once.
void TestBarcode::twoOnOnePhoto()
{
    const QStringList isbns = pictures::isbns(2, 7);
    // White all over, so that each barcode keeps the light margin it needs on both sides to be
    // found.
    QImage both(1000, 300, QImage::Format_Grayscale8);
    both.fill(255);
    QPainter painter(&both);
    painter.drawImage(20, 40, pictures::ean13(isbns.at(0)));
    painter.drawImage(520, 40, pictures::ean13(isbns.at(1)));
    painter.end();
    QStringList found = numbers(barcode::isbnsInPicture(pictures::photoOf(both, {.degrees = 6})));
    // Which of the two is found first is left open, so both lists are sorted; a number reported
    // twice would still make the lists differ.
    found.sort();
    QStringList expected = isbns;
    expected.sort();
    QCOMPARE(found, expected);
}

// Fixes what scripts may build on: a line on standard output for each file in the order given,
// complaints on standard error, and exit code 0 when all files were read, 1 when some were not, 2
// when none was named.
void TestBarcode::commandLine()
{
    QTemporaryDir folder;
    const QStringList isbns = pictures::isbns(2, 3);
    const QString first = write(folder.path(), "первая.jpg", pictures::photoOf(pictures::ean13(isbns.at(0))));
    const QString second = write(folder.path(), "-вторая.jpg", pictures::photoOf(pictures::ean13(isbns.at(1))));
    const QString empty = write(folder.path(), "пусто.jpg", pictures::pageWithoutBarcode());
    const QString text = write(folder.path(), "список.jpg", "9785170904341\n");
    // Runs the built program inside the folder, so that files are given, and printed back, by bare
    // name. Exit code and output come back as a pair and are compared together; the errors go
    // through the pointer.
    const auto run = [&](const QStringList &arguments, QString *err) {
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(QStringLiteral(STELLANA_BARCODE_PROGRAM), arguments);
        process.waitForFinished(60000);
        *err = QString::fromUtf8(process.readAllStandardError());
        return std::pair(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()));
    };
    QString err;
    // After "--" a name that begins with a dash is taken as a file and not as an option. A photo
    // without a barcode is no failure: its name stands alone on the line and the exit code stays
    // 0.
    QCOMPARE(run({"первая.jpg", "--", "-вторая.jpg", "пусто.jpg"}, &err),
             std::pair(0, QStringLiteral("первая.jpg %1\n-вторая.jpg %2\nпусто.jpg\n").arg(isbns.at(0), isbns.at(1))));
    QCOMPARE(err, QString());
    // A bad file doesn't stop the run: the photo after it is still read. Files that failed keep
    // their line too, so the output can be matched with the arguments.
    QCOMPARE(run({"список.jpg", "первая.jpg", "нет.jpg"}, &err),
             std::pair(1, QStringLiteral("список.jpg\nпервая.jpg %1\nнет.jpg\n").arg(isbns.at(0))));
    QVERIFY2(err.startsWith(QStringLiteral("stellana-barcode: список.jpg: это не фотография")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("stellana-barcode: нет.jpg: файл не открывается")), qPrintable(err));
    QCOMPARE(run({}, &err).first, 2);
    QVERIFY2(err.startsWith(QStringLiteral("stellana-barcode: не указана фотография")), qPrintable(err));
}

// Photos chosen in the window: each ISBN is a scanned line (an owned book, an
// unknown one, the same number twice listed once); the photo without a
// barcode and the file that is no picture are named in one summary line.
void TestBarcode::scanningWindow()
{
    const QStringList isbns = pictures::isbns(2, 11);
    ProgramFixture program({{"Кабинет", ""}}, {{"Толстой Л. Н.", "Война и мир", 1, ""}});
    // One arg() call fills both places marked %1, the number as typed and its 13-digit form. The
    // row makes book 1 the owned book.
    program.catalogue().exec(QStringLiteral("INSERT INTO BookIsbn VALUES (1, '%1', '%1')").arg(isbns.at(0)));
    program.start();
    const QString folder = program.folder();
    QStringList names;
    // The second and third photos show the same unknown book, which is why three ISBNs are found
    // below but only two lines are listed.
    names << QFileInfo(write(folder, "1.jpg", pictures::photoOf(pictures::ean13(isbns.at(0))))).fileName()
          << QFileInfo(write(folder, "2.jpg", pictures::photoOf(pictures::ean13(isbns.at(1)), {.degrees = -8})))
                 .fileName()
          << QFileInfo(write(folder, "3.jpg", pictures::photoOf(pictures::ean13(isbns.at(1))))).fileName()
          << QFileInfo(write(folder, "стена.jpg", pictures::pageWithoutBarcode())).fileName()
          << QFileInfo(write(folder, "заметка.png", "просто текст")).fileName();

    ScanWindow window(*Form1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *scanned = window.findChild<QListWidget *>(QStringLiteral("scannedList"));
    auto *status = window.findChild<QLabel *>(QStringLiteral("statusLabel"));
    auto *photos = window.findChild<QPushButton *>(QStringLiteral("photosButton"));
    QVERIFY(scanned && status && photos);
    QCOMPARE(photos->text(), QStringLiteral("Распознать штрихкоды на &фотографиях…"));
    QString title;
    // Set before the click, because the dialog is open and answered while mouseClick() is still
    // running; the title is compared straight after it.
    program.modals().onNextModal([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        // Inside the handler QVERIFY leaves only the handler, not the test, and the dialog is then
        // not accepted here.
        QVERIFY(files);
        title = files->windowTitle();
        // The names typed below have no path, so the dialog must be in their folder first.
        files->setDirectory(folder);
        QStringList quoted;
        for (const QString &name : std::as_const(names))
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        // Typed into the dialog's name field, as a person picking several would.
        auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(quoted.join(QLatin1Char(' ')));
        QCOMPARE(files->selectedFiles().size(), names.size());
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog *>(files)->accept();
    });
    QTest::mouseClick(photos, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("Фотографии штрихкодов"));
    // The photos are read after the click returns, and the button is enabled again when that is
    // done. It has to be disabled before the click returns, or this wait would end at once.
    QTRY_VERIFY_WITH_TIMEOUT(photos->isEnabled(), 30000);
    QCOMPARE(scanned->count(), 2);
    QCOMPARE(scanned->item(0)->text(), QStringLiteral("уже есть: Толстой Л. Н. — Война и мир (Кабинет)"));
    QCOMPARE(scanned->item(1)->text(),
             QStringLiteral("не найдена: %1 (поиск в интернете выключен)").arg(isbns.at(1)));
    // The 3 counts photos with an ISBN, repeats included, not lines in the list.
    QCOMPARE(status->text(),
             QStringLiteral("Фотографии прочитаны, найдено ISBN: 3. Без ISBN (1): стена.jpg — снимите штрихкод "
                            "ближе и ровнее или наберите номер. Не прочитаны (1): заметка.png: это не фотография "
                            "и не картинка (годятся JPEG, PNG, WebP)."));
    // The sound belongs to the last book handled, the unknown one; the two files without a result
    // don't change it.
    QCOMPARE(window.lastSound(), ScanWindow::NotFound);
    QVERIFY(program.modals().messages().isEmpty());
}

QTEST_MAIN(TestBarcode)
#include "tst_barcode.moc"
