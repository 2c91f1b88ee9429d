/*
 * Shows a message with an icon, optional details and the answers its caller adds, and gives the
 * answer back as a bool. The constructor fills in the text and decides whether the details start
 * open, wait behind a button or are absent. The caller then adds buttons with setYes and setNo,
 * may add a check box, and runs ask, which turns the dialog's accept or reject into true or false.
 * tellDone goes through this sequence for a finished conversion.
 */
#include "JetMessageWindow.h"
#include "ui_JetMessageWindow.h"

#include "widgets/Forms.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QStyle>

// Without a parent the active window is used; when there is none either, the dialog stands on its
// own.
JetMessageWindow::JetMessageWindow(QMessageBox::Icon icon, const QString &text, const QString &details,
                                   Details shown, QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow()), ui(std::make_unique<Ui::JetMessageWindowDesign>())
{
    ui->setupUi(this);
    setWindowTitle(Application->Title());
    setWindowModality(Qt::ApplicationModal);
    // Icons other than Critical and Warning get the information picture.
    const QStyle::StandardPixmap picture = icon == QMessageBox::Critical ? QStyle::SP_MessageBoxCritical
                                           : icon == QMessageBox::Warning ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_MessageBoxInformation;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    ui->iconLabel->setPixmap(style()->standardIcon(picture, nullptr, this).pixmap(side, side));
    // Wide enough that a path and a sentence read on one line, and the
    // wrapped text gets its whole height.
    ui->messageLabel->setMinimumWidth(460);
    ui->messageLabel->setText(text);
    ui->messageLabel->setAccessibleName(text);
    // Spoken as the window opens, as a message box's text is.
    setAccessibleDescription(text);
    // Set as plain text, so that characters such as "<" in a report or a command are shown and not
    // read as markup.
    ui->detailsText->setPlainText(details);
    // Beside the answers, as in the platform's message boxes (the box would show it again).
    if (shown == Details::Hidden && !details.isEmpty())
        ui->buttons->addButton(ui->detailsButton, QDialogButtonBox::ActionRole);
    // A report is read at once; a command is there for whoever wants it.
    ui->detailsButton->setVisible(shown == Details::Hidden && !details.isEmpty());
    // Called directly because the toggled signal has not fired yet: the button's caption and the
    // layout's constraint need their first state too.
    showDetails(shown == Details::Shown && !details.isEmpty());
    connect(ui->detailsButton, &QPushButton::toggled, this, [this](bool on) { showDetails(on); });
}

JetMessageWindow::~JetMessageWindow() = default;

void JetMessageWindow::showDetails(bool shown)
{
    ui->detailsText->setVisible(shown);
    ui->detailsButton->setText(shown ? QStringLiteral("Скрыть подробности")
                                    : QStringLiteral("Показать подробности…"));
    // The message alone keeps its size; with the details it may be made larger.
    layout()->setSizeConstraint(shown ? QLayout::SetDefaultConstraint : QLayout::SetFixedSize);
    if (shown) {
        // Set before the size hint is asked for below, so that the hint already counts this
        // height.
        ui->detailsText->setMinimumHeight(160);
        // Grows to at least 640 by 400: a hint of 520 by 450 gives 640 by 450.
        resize(qMax(sizeHint().width(), 640), qMax(sizeHint().height(), 400));
    }
}

QPushButton *JetMessageWindow::setYes(const QString &text, Answer answer)
{
    QPushButton *yes = ui->buttons->addButton(text, QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    // Any other answer leaves the default button and the focus as they are, so a caller can give
    // Enter to the other button.
    if (answer == Answer::Default) {
        yes->setDefault(true);
        yes->setFocus();
    }
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    return yes;
}

QPushButton *JetMessageWindow::setNo(const QString &text, Answer answer)
{
    QPushButton *no = ui->buttons->addButton(text, QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("noButton"));
    if (answer == Answer::Default) {
        no->setDefault(true);
        no->setFocus();
    }
    // Ends the dialog as Escape does, so ask gives false for both.
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    return no;
}

void JetMessageWindow::setChoice(const QString &text, bool checked)
{
    ui->choiceBox->setText(text);
    ui->choiceBox->setChecked(checked);
    ui->choiceBox->setVisible(true);
}

// Can still be read after ask has returned, as the check box lives as long as the window object.
bool JetMessageWindow::choiceChecked() const
{
    return ui->choiceBox->isChecked();
}

bool JetMessageWindow::ask()
{
    return exec() == QDialog::Accepted;
}

void JetMessageWindow::tellDone(QWidget *parent, const QString &name, QString text, const QStringList &reportLines)
{
    // Two lines or fewer add no sentence, though they can still be opened; three or more do. With
    // no lines the joined text is empty and the details button stays hidden.
    if (reportLines.size() > 2)
        text += QStringLiteral(" Что было исправлено при переносе, сказано в подробностях.");
    JetMessageWindow window(QMessageBox::Information, text, reportLines.join(QLatin1Char('\n')), Details::Hidden,
                            parent);
    window.setObjectName(name);
    window.setYes(QStringLiteral("OK"));
    // The result is dropped: the message only informs, and closing it in any way means the same.
    window.ask();
}
