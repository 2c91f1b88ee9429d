#pragma once
// The message boxes of the later windows, built one way: a notice with OK
// (and, where given, details to unfold), and a yes-or-no question whose safe
// answer ("No" or "Cancel") has Escape and, unless said, the focus. The specified windows keep their
// ShowMessage and error box (Forms.h).

#include <QString>

#include <vector>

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

struct Answer
{
    QString caption;
    bool enabled = true;
};

struct Choice
{
    std::vector<Answer> answers; // the buttons that do something, in order
    QString refusal;             // the button that does nothing; it has Escape
    int byDefault = -1;          // the answer with the focus; -1 the refusal
    QString objectName{};
};

// A question with answers of its own: the index of the one chosen, -1 for
// the refusal (also Escape and the title bar's close button).
int choose(QWidget *parent, const QString &title, const QString &question, const Choice &choice);

} // namespace messages
