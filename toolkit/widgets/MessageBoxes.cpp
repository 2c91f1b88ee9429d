#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace messages {

void inform(QWidget *parent, const QString &title, const QString &text, const QString &details)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

bool ask(QWidget *parent, const QString &title, const QString &question, const Question &answers)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    if (!answers.objectName.isEmpty())
        box.setObjectName(answers.objectName);
    if (!answers.yes.isEmpty())
        box.button(QMessageBox::Yes)->setText(answers.yes);
    if (!answers.no.isEmpty())
        box.button(QMessageBox::No)->setText(answers.no);
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

} // namespace messages
