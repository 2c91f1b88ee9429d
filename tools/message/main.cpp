// stellana-message TEXT
// Shows TEXT in an error box captioned "Стеллана" and returns once it is
// closed. The launcher runs it when it fails: started from the menu, nobody
// reads its standard error.

#include "Version.h"
#include "widgets/Forms.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("stellana-message " STELLANA_VERSION);
        return 0;
    }
    const char usage[] = "Использование: stellana-message ТЕКСТ\n"
                         "Показывает ТЕКСТ в окне с ошибкой (так запускающая программа\n"
                         "stellana-launch сообщает, что ей не удалось).\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    loadQtTranslation();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("stellana")));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Стеллана"), args.first(), QMessageBox::Ok);
    box.exec();
    return 0;
}
