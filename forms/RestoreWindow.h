#pragma once
// The window that lists the backups of the open catalogue, newest first, and
// puts the chosen one in the catalogue's place.

#include "widgets/Forms.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class RestoreWindow : public TForm
{
    Q_OBJECT
public:
    explicit RestoreWindow(const QString &cataloguePath, QWidget *parent = nullptr);

    // Laid out in RestoreWindow.ui.
    QLabel *Label1;          // what the list is
    QTreeWidget *ListView1;  // date, time, books, kind, file name; the path in Qt::UserRole
    QPushButton *Button1;    // "Восстановить"
    QPushButton *Button2;    // "Отмена"

    // Restores the chosen backup (the current catalogue is backed up first),
    // closes the window and rebuilds the main list.
    void Button1Click(QObject *Sender);
    // Closes the window.
    void Button2Click(QObject *Sender);

private:
    void fillList();

    QString cataloguePath_;
};
