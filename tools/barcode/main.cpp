// stellana-barcode PHOTO…: the ISBNs in the barcodes of photos, one line a
// photo, as the scanning window reads them.

#include "BarcodePhoto.h"
#include "CommandLine.h"

#include <QCoreApplication>
#include <QTextStream>

#include <limits>

namespace {

// With no commands listed, the first word is not taken as a command, so each word is a photo.
const commandline::Program program{
    .name = QStringLiteral("stellana-barcode"),
    .synopsis = {QStringLiteral("stellana-barcode ФОТОГРАФИЯ…")},
    .description = QStringLiteral(
        "Распознать штрихкоды книг (EAN-13 с ISBN, 978 и 979) на фотографиях.\n"
        "Для каждой фотографии выводится строка: имя файла, затем найденные на ней\n"
        "ISBN через пробел (или ничего, если ISBN на ней нет). Если фотографию\n"
        "не удалось прочитать, причина выводится в стандартный поток ошибок.\n"
        "Читаются JPEG, PNG, WebP до 15 МБ и 50 мегапикселей."),
    .options = {},
    .commands = {},
    .emptyName = QStringLiteral("укажите файл фотографии"),
    .exitCodes = QStringLiteral("0 — все фотографии прочитаны, 1 — какую-то прочитать не удалось, "
                                "2 — ошибка в команде."),
};

// Reads the photos one after another; a failed one sets the code to 1 and the rest are still read.
int readAll(const QStringList &photos)
{
    QTextStream out(stdout);
    QTextStream errors(stderr);
    int code = 0;
    for (const QString &photo : photos) {
        const barcode::PhotoReading reading = barcode::readPhoto(photo);
        if (!reading.error.isEmpty()) {
            errors << "stellana-barcode: " << reading.error << '\n';
            // Both streams are flushed for every photo, so on a shared terminal an error appears
            // just before the line of its photo.
            errors.flush();
            code = 1;
        }
        // Printed after an error as well, giving one line per photo in the order given: three
        // photos make three lines even if the second cannot be read.
        out << photo;
        for (const catalogue::Isbn &isbn : reading.isbns)
            out << ' ' << isbn.isbn13;
        out << '\n';
        out.flush();
    }
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With no upper limit on the words, files() can refuse only an empty list, before a photo is
    // opened.
    return commandline::run(program, app.arguments().mid(1), [](const commandline::Arguments &given) {
        return readAll(given.files(1, std::numeric_limits<qsizetype>::max(), QStringLiteral("не указана фотография")));
    });
}
