#pragma once
// The message boxes of the later windows, built one way: a notice with OK
// (and, where given, details to unfold), and a yes-or-no question whose safe
// answer ("No") has the focus and Escape. The specified windows keep their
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
};

// True only when the user chose "Yes".
bool ask(QWidget *parent, const QString &title, const QString &question, const Question &answers = {});

} // namespace messages
