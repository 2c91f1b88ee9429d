#pragma once
// The message boxes of the later windows, built one way: a notice with OK
// (and, where given, details to unfold), and a yes-or-no question whose safe
// answer ("No" or "Cancel") has Escape and, unless said, the focus. The specified windows keep their
// ShowMessage and error box (Forms.h).

#include <QString>

class QWidget;

namespace messages {

void inform(QWidget *parent, const QString &title, const QString &text, const QString &details = {});

struct Question
{
    QString yes{};        // the caption of "Yes" (Qt's own when empty)
    QString no{};         // the caption of "No" (Qt's own when empty)
    QString objectName{}; // for tests and screen readers to find the box
    QString more{};       // a line under the question, when it needs one
    bool orCancel = false;     // the other answer is "Cancel" rather than "No"
    bool yesByDefault = false; // "Yes" has the focus (Escape still answers no)
    bool warning = false;      // a warning's icon: what "Yes" does is hard to undo
    bool wholeProgram = false; // modal to the whole program, not only its window
};

// True only when the user chose "Yes".
bool ask(QWidget *parent, const QString &title, const QString &question, const Question &answers = {});

} // namespace messages
