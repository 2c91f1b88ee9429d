#pragma once
// What the windows over a list of names (the labels, the people) share: the
// list with a key per row, the buttons to rename, delete and close, Enter on a
// button pressing it, and the dialog asking for the new name.

#include "widgets/Forms.h"

#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class NamesWindow : public TForm
{
    Q_OBJECT
public:
    virtual void renameButtonClick(QObject *Sender) = 0;
    virtual void deleteButtonClick(QObject *Sender) = 0;
    void closeButtonClick(QObject *Sender);

protected:
    explicit NamesWindow(QWidget *parent);

    // The designed parts, right after setupUi; then the window's list is
    // filled, then connectParts().
    void useParts(QTreeWidget *list, QPushButton *rename, QPushButton *remove, QPushButton *close);
    void connectParts();

    // The key of the selected row; 0 when none is.
    qint64 selectedKey() const;
    // Empties the list for a new filling; the key to select in it (0: the one
    // selected now).
    qint64 startFilling(qint64 select);
    // A row of the new filling, current when it has `select` or is the first.
    QTreeWidgetItem *addRow(const QStringList &cells, qint64 key, qint64 select);
    // The names' column fitted, the buttons enabled while there is a row.
    void endFilling();
    // The row below the selected one selected (above it, at the end): the one
    // to stand on once the selected one is deleted.
    void selectNeighbour();
    // The new name for `old`, or nothing when the user cancels.
    std::optional<QString> askNewName(const QString &title, const QString &label, const QString &old);

    void keyPressEvent(QKeyEvent *event) override;

private:
    QTreeWidget *list_ = nullptr;
    QPushButton *rename_ = nullptr;
    QPushButton *remove_ = nullptr;
    QPushButton *close_ = nullptr;
};
