#pragma once
// Progress of long work (export, import, printing of more than a few thousand
// books): a modal window with a bar and "Отмена". Shorter work shows nothing.
// Under the label, what is done, in books, once a second. Work run by the
// runner (Runner.h) on its own thread is shown by the runner's constructor;
// the older one, for work on the window's thread, lets events through itself.

#include "ExchangeError.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include <QDialog>
class QWidget;

namespace Ui {
class ProgressWindowDesign;
}

class ProgressWindow
{
public:
    // Always: work whose length is not known beforehand (reading an old catalogue).
    enum class Shown { ForLongWork, Always };

    ProgressWindow(QWidget *parent, const QString &label, qint64 rows, Shown shown = Shown::ForLongWork);
    // For the runner: shown at once; "Отмена", Escape and closing call `cancel`.
    ProgressWindow(QWidget *parent, const QString &label, std::function<void()> cancel);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // What the work calls as it goes; false once "Отмена" was pressed or the
    // window closed.
    exchange::Progress progress();
    // What is done said in other words than "Готово книг: N из M."
    void setCountLabel(std::function<QString(qint64 done, qint64 total)> label) { countLabel_ = std::move(label); }
    // What is done now, from the runner: said once a second, and at the end.
    void tell(qint64 done, qint64 total);
    // Until a count comes, the bar only shows that work goes on.
    void setLengthUnknown();
    QDialog *dialog() const;

private:
    void build(QWidget *parent);
    void sayNow(qint64 done, qint64 total, const QString &text);
    // How often a screen reader hears what is done.
    static constexpr int sayEveryMs = 5000;
    static constexpr int firstSayMs = 1000;
    static constexpr int firstTellMs = 150;
    bool report(qint64 done, qint64 total);

    QString label_;
    QPointer<QDialog> dialog_;
    // The controls of ProgressWindow.ui: workLabel, what is done; progressBar;
    // cancelButton "Отмена", the default.
    std::unique_ptr<Ui::ProgressWindowDesign> ui;
    QElapsedTimer sinceEvents_;
    QElapsedTimer sinceTold_;
    QElapsedTimer sinceSaid_;
    bool saidOnce_ = false;
    bool toldOnce_ = false;
    bool cancelled_ = false;
    std::function<QString(qint64, qint64)> countLabel_;
};
