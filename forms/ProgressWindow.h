#pragma once
// Progress of long work (export, import, printing of more than a few thousand
// books): a modal window with a bar and "Отмена". Shorter work shows nothing.

#include "ExchangeError.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

class ProgressWindow
{
public:
    ProgressWindow(QWidget *parent, const QString &label, qint64 rows);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // What the work calls as it goes; false once "Отмена" was pressed or the
    // window closed.
    exchange::Progress progress();

private:
    bool report(qint64 done, qint64 total);

    QPointer<QProgressDialog> dialog_;
    QElapsedTimer sinceEvents_;
    bool cancelled_ = false;
};
