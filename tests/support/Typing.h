#pragma once
// Typing any text, Cyrillic included, into a widget key by key
// (QTest::keyClicks takes Latin-1 only), and choosing from a list by keyboard.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Opens the list of `box` and chooses `text` in it with Return, as a user
// would. False when the list did not open, holds no such item, or did not
// close with it chosen.
inline bool pickFromList(QComboBox *box, const QString &text)
{
    box->showPopup();
    QAbstractItemView *list = box->view();
    const int item = box->findText(text, Qt::MatchExactly);
    if (item < 0 || !list->isVisible()) {
        box->hidePopup();
        return false;
    }
    list->setCurrentIndex(list->model()->index(item, 0));
    QTest::keyClick(list, Qt::Key_Return);
    return box->currentIndex() == item && !list->isVisible();
}
