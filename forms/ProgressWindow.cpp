#include "ProgressWindow.h"

#include <QApplication>
#include <QProgressDialog>

ProgressWindow::ProgressWindow(QWidget *parent, const QString &label, qint64 rows, Shown shown)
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
    QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [this] { cancelled_ = true; });
    dialog_->setValue(0);
    dialog_->show();
    QApplication::processEvents();
    sinceEvents_.start();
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
    // Events are let through a few times a second: the bar moves and
    // "Отмена" can be pressed, without slowing the work down.
    if (sinceEvents_.elapsed() >= 40 || done == total) {
        dialog_->setValue(total > 0 ? int(qMin(done, total) * 1000 / total) : 0);
        if (countLabel_)
            dialog_->setLabelText(countLabel_(done, total));
        QApplication::processEvents();
        sinceEvents_.restart();
    }
    return !cancelled_ && dialog_ && dialog_->isVisible();
}
