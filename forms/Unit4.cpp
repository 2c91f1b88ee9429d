#include "Unit4.h"

#include "Version.h"

#include <QPlainTextEdit>
#include <QtGlobal>

TForm4 *Form4 = nullptr;

TForm4::TForm4(QWidget *parent) : TForm(parent)
{
    setupUi(this);
    // The designed size is the one Unit4.ui gives.
    setBorderStyle(bsDialog);
    setPosition(poScreenCenter);

    // No border and the window's colour: the text reads as part of the window.
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::Button));
    Memo1->setPalette(memoPalette);

    // The toolkit's version is the one the program runs with, not the one it
    // was built against.
    const QStringList lines = {
        QStringLiteral("\"Стеллана\", version " STELLANA_VERSION),
        QString(),
        QStringLiteral("Данная программа предназначена для ведения учета домашних книг"),
        QString(),
        QStringLiteral("Использовалась среда разработки: "),
        QStringLiteral("Qt"),
        QStringLiteral("Версия ") + QString::fromLatin1(qVersion()),
        QStringLiteral("The Qt Company"),
        QString(),
        QStringLiteral("Разработчик: проект «Стеллана»"),
        QStringLiteral("e-mail: —"),
        QString(),
        QStringLiteral("Дата /18/08/2008"),
    };
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // Spoken as the window opens; Tab reaches the text, and the arrows read it
    // line by line.
    setAccessibleDescription(Memo1->toPlainText());
    Memo1->setTextInteractionFlags(Memo1->textInteractionFlags() | Qt::TextSelectableByKeyboard);

    Button1->setFocus();
    onEvent(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
}

void TForm4::Button1Click(QObject *)
{
    Close();
}
