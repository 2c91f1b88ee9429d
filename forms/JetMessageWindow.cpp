#include "JetMessageWindow.h"

#include "widgets/Forms.h"

#include <QApplication>
#include <QPushButton>
#include <QStyle>

JetMessageWindow::JetMessageWindow(QMessageBox::Icon icon, const QString &text, const QString &details,
                                   Details shown, QWidget *parent)
    : QDialog(parent ? parent : QApplication::activeWindow())
{
    setupUi(this);
    setWindowTitle(Application->Title());
    setWindowModality(Qt::ApplicationModal);
    const QStyle::StandardPixmap picture = icon == QMessageBox::Critical ? QStyle::SP_MessageBoxCritical
                                           : icon == QMessageBox::Warning ? QStyle::SP_MessageBoxWarning
                                                                          : QStyle::SP_MessageBoxInformation;
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    IconLabel->setPixmap(style()->standardIcon(picture, nullptr, this).pixmap(side, side));
    Label1->setText(text);
    Label1->setAccessibleName(text);
    Memo1->setPlainText(details);
    // A report is read at once; a command is there for whoever wants it.
    DetailsButton->setVisible(shown == Details::Hidden && !details.isEmpty());
    showDetails(shown == Details::Shown && !details.isEmpty());
    connect(DetailsButton, &QPushButton::toggled, this, [this](bool on) { showDetails(on); });
}

void JetMessageWindow::showDetails(bool shown)
{
    Memo1->setVisible(shown);
    DetailsButton->setText(shown ? QStringLiteral("Скрыть подробности") : QStringLiteral("Показать подробности…"));
    adjustSize();
}

QPushButton *JetMessageWindow::setYes(const QString &text)
{
    QPushButton *yes = ButtonBox1->addButton(text, QDialogButtonBox::AcceptRole);
    yes->setDefault(true);
    yes->setFocus();
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    return yes;
}

QPushButton *JetMessageWindow::setNo(const QString &text)
{
    QPushButton *no = ButtonBox1->addButton(text, QDialogButtonBox::RejectRole);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
    return no;
}

bool JetMessageWindow::ask()
{
    return exec() == QDialog::Accepted;
}
