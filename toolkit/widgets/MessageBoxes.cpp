/*
 * Builds each message box on the stack and runs it with exec(), so the caller waits until the user
 * has answered. ask() and choose() turn the button pressed into a plain bool or index, and both
 * give Escape to the refusing button, so that closing the box never counts as consent.
 */
#include "MessageBoxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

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
    // Used for the caption, the default and Escape alike, so they can't drift apart.
    const QMessageBox::StandardButton other = answers.orCancel ? QMessageBox::Cancel : QMessageBox::No;
    QMessageBox box(answers.warning ? QMessageBox::Warning : QMessageBox::Question, title, question,
                    QMessageBox::Yes | other, parent);
    if (!answers.objectName.isEmpty())
        box.setObjectName(answers.objectName);
    if (!answers.yes.isEmpty())
        box.button(QMessageBox::Yes)->setText(answers.yes);
    if (!answers.no.isEmpty())
        box.button(other)->setText(answers.no);
    if (!answers.more.isEmpty())
        box.setInformativeText(answers.more);
    box.setDefaultButton(answers.yesByDefault ? QMessageBox::Yes : other);
    box.setEscapeButton(other);
    if (answers.wholeProgram)
        box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

int choose(QWidget *parent, const QString &title, const QString &question, const Choice &choice)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, parent);
    if (!choice.objectName.isEmpty())
        box.setObjectName(choice.objectName);
    std::vector<QPushButton *> buttons;
    // Added in the order of the answers, so an index means the same in both lists.
    for (const Answer &answer : choice.answers)
        buttons.push_back(box.addButton(answer.caption, QMessageBox::AcceptRole));
    QPushButton *refusal = box.addButton(choice.refusal, QMessageBox::RejectRole);
    // at() throws for an index past the last answer; any negative one means the refusal.
    box.setDefaultButton(choice.byDefault >= 0 ? buttons.at(std::size_t(choice.byDefault)) : refusal);
    box.setEscapeButton(refusal);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setEnabled(choice.answers[i].enabled);
    box.exec();
    // The result of exec() doesn't identify buttons of one's own, so the clicked one is looked up:
    // the second of three answers gives 1, the refusal matches none and gives -1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return int(i);
    return -1;
}

} // namespace messages
