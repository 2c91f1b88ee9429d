#include "ProgressWindow.h"

#include <QApplication>
#include <QLocale>
#include <QProgressBar>
#include <QProgressDialog>

ProgressWindow::ProgressWindow(QWidget *parent, const QString &label, qint64 rows, Shown shown) : label_(label)
{
    if (shown == Shown::ForLongWork && rows <= exchange::progressThreshold)
        return;
    dialog_ = new QProgressDialog(label, QStringLiteral("Отмена"), 0, 1000, parent);
    dialog_->setObjectName(QStringLiteral("ProgressWindow"));
    dialog_->setWindowTitle(QStringLiteral("Стеллана"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    // The bar is where the focus lands and what a screen reader reads: the
    // label is its description. Tab goes on to "Отмена".
    bar_ = new QProgressBar(dialog_);
    bar_->setObjectName(QStringLiteral("ProgressBar"));
    bar_->setAccessibleName(QStringLiteral("Выполнено"));
    bar_->setAccessibleDescription(label);
    bar_->setFocusPolicy(Qt::TabFocus);
    dialog_->setBar(bar_);
    dialog_->setRange(0, 1000); // the new bar's own
    QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [this] { cancelled_ = true; });
    dialog_->setValue(0);
    dialog_->show();
    bar_->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    sinceEvents_.start();
    sinceTold_.start();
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
        // The bar and what is done move once a second: every move is told to
        // a screen reader, which asks the busy program back about each one
        // and, flooded, would say nothing until the work is over.
        if (sinceTold_.elapsed() >= 1000 || done == total) {
            const QLocale russian(QLocale::Russian);
            const QString text = countLabel_ ? countLabel_(done, total)
                                             : QStringLiteral("%1\nГотово книг: %2 из %3.")
                                                   .arg(label_, russian.toString(done), russian.toString(total));
            dialog_->setValue(total > 0 ? int(qMin(done, total) * 1000 / total) : 0);
            dialog_->setLabelText(text);
            bar_->setAccessibleDescription(text);
            sinceTold_.restart();
        }
        QApplication::processEvents();
        sinceEvents_.restart();
    }
    return !cancelled_ && dialog_ && dialog_->isVisible();
}
