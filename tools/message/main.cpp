// stellana-message TEXT
// Shows TEXT in an error box captioned "Стеллана" and returns once it is
// closed. The launcher runs it when it fails: started from the menu, nobody
// reads its standard error.

#include "widgets/Forms.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        QTextStream(stderr) << QStringLiteral("Использование: stellana-message ТЕКСТ\n"
                                              "Показывает ТЕКСТ в окне с ошибкой.\n");
        return 2;
    }
    loadQtTranslation();
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("stellana")));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Стеллана"), args.first(), QMessageBox::Ok);
    box.exec();
    return 0;
}
