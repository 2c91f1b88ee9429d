#pragma once
// A message about an old catalogue (a Jet file) with a choice: its text and,
// under "Показать подробности…" or shown at once, a longer text that can be
// selected and copied (a shell command, the importer's report). Escape and
// the close button answer "no".


#include <QDialog>
#include <QMessageBox>
#include <QStringList>

#include <memory>

namespace Ui {
class JetMessageWindowDesign;
}

class QPushButton;

// The controls are described in JetMessageWindow.ui: iconLabel, messageLabel
// (the message), choiceBox (a choice that goes with "yes", hidden unless asked
// for), detailsButton, detailsText (the details), buttons (the answers, added
// as yesButton and noButton).
class JetMessageWindow : public QDialog
{
    Q_OBJECT
public:
    enum class Details { Hidden, Shown };

    JetMessageWindow(QMessageBox::Icon icon, const QString &text, const QString &details, Details shown,
                     QWidget *parent = nullptr);
    ~JetMessageWindow() override;

    // Which answer Enter gives (the button with the focus).
    enum class Answer { Default, Other };
    // The button that answers "yes" (by default the default) and the one that
    // answers "no".
    QPushButton *setYes(const QString &text, Answer answer = Answer::Default);
    QPushButton *setNo(const QString &text, Answer answer = Answer::Other);
    // Shows choiceBox with this text and state.
    void setChoice(const QString &text, bool checked);
    bool choiceChecked() const;

    // Shows the window and says whether "yes" was pressed.
    bool ask();

    // Tells, with one "OK", what a transfer from an old catalogue did: `text`,
    // and the importer's report under the details (pointed to when it holds
    // more than its two count lines, i.e. some repair).
    static void tellDone(QWidget *parent, const QString &name, QString text, const QStringList &reportLines);

private:
    void showDetails(bool shown);

    std::unique_ptr<Ui::JetMessageWindowDesign> ui;
};
