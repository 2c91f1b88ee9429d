#include "ProgressWindow.h"
#include "ui_ProgressWindow.h"

#include "widgets/ScreenReader.h"

#include <QApplication>
#include <QLocale>

ProgressWindow::ProgressWindow(QWidget *parent, const QString &label, qint64 rows, Shown shown) : label_(label)
{
    if (shown == Shown::ForLongWork && rows <= exchange::progressThreshold)
        return;
    build(parent);
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [this] { cancelled_ = true; });
    toldOnce_ = true; // its first count a second after it appeared, as ever
    QApplication::processEvents();
    sinceEvents_.start();
}

ProgressWindow::ProgressWindow(QWidget *parent, const QString &label, std::function<void()> cancel) : label_(label)
{
    build(parent);
    QObject::connect(dialog_, &QDialog::rejected, dialog_, [this, cancel = std::move(cancel)] {
        cancelled_ = true;
        cancel();
    });
}

void ProgressWindow::build(QWidget *parent)
{
    dialog_ = new QDialog(parent);
    ui = std::make_unique<Ui::ProgressWindowDesign>();
    ui->setupUi(dialog_);
    ui->workLabel->setText(label_);
    // The bar is where the focus lands and what a screen reader reads: the
    // label is its description. Tab goes on to "Отмена". Escape, "Отмена" and
    // closing the window all reject it.
    ui->progressBar->setAccessibleDescription(label_);
    dialog_->show();
    ui->progressBar->setFocus(Qt::OtherFocusReason);
    sinceTold_.start();
    sinceSaid_.start();
}

ProgressWindow::~ProgressWindow()
{
    delete dialog_;
}

exchange::Progress ProgressWindow::progress()
{
    if (!dialog_)
        return {};
    return [this](qint64 done, qint64 total) { return report(done, total); };
}

bool ProgressWindow::report(qint64 done, qint64 total)
{
    if (!dialog_ || cancelled_)
        return false;
    // Events are let through a few times a second, so that "Отмена" can be
    // pressed, without slowing the work down.
    if (sinceEvents_.elapsed() >= 40 || done == total) {
        tell(done, total);
        QApplication::processEvents();
        sinceEvents_.restart();
    }
    return !cancelled_ && dialog_ && dialog_->isVisible();
}

void ProgressWindow::tell(qint64 done, qint64 total)
{
    if (!dialog_)
        return;
    // The bar and what is done move once a second: every move is told to a
    // screen reader, which asks the program back about each one and, flooded,
    // would fall behind.
    // The first count a moment after the window appeared, then once a second.
    if (sinceTold_.elapsed() < (toldOnce_ ? 1000 : firstTellMs) && done != total)
        return;
    toldOnce_ = true;
    const QLocale russian(QLocale::Russian);
    const QString text = countLabel_ ? countLabel_(done, total)
                                     : QStringLiteral("%1\nГотово книг: %2 из %3.")
                                           .arg(label_, russian.toString(done), russian.toString(total));
    if (total > 0 && ui->progressBar->maximum() == 0)
        ui->progressBar->setRange(0, 1000);
    ui->progressBar->setValue(total > 0 ? int(qMin(done, total) * 1000 / total) : 0);
    ui->workLabel->setText(text);
    // What a screen reader reads on the bar: its description (its name is "Выполнено").
    ui->progressBar->setAccessibleDescription(text);
    sinceTold_.restart();
    sayNow(done, total, text);
}

// A screen reader does not speak a changed description by itself: what is
// done is said every few seconds, wherever the focus is in the window.
void ProgressWindow::sayNow(qint64 done, qint64 total, const QString &text)
{
    // The first a moment after the window was heard appearing.
    if (done == total || sinceSaid_.elapsed() < (saidOnce_ ? sayEveryMs : firstSayMs))
        return; // the end is said by the message that follows the work
    saidOnce_ = true;
    sinceSaid_.restart();
    // The count alone: the work's name was said as the window appeared.
    tellResult(dialog_, text.section(QLatin1Char('\n'), -1));
}

QDialog *ProgressWindow::dialog() const
{
    return dialog_;
}

void ProgressWindow::setLengthUnknown()
{
    if (ui)
        ui->progressBar->setRange(0, 0);
}
