#pragma once
// Standard controls that Qt lacks in the form the windows need.

#include <QComboBox>

class QLabel;

// A pick-from-the-list combo box that tells, before its list opens, that it is
// about to open: whoever fills the list then has its items shown at once.
class TComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TComboBox(QWidget *parent = nullptr);

    void showPopup() override;

signals:
    // Emitted before every opening of the list (mouse, F4, Alt+Down).
    void DropDown();
};

// Makes a label that stands before its field wide enough for its text while
// its right edge stays where it was designed: a font wider than the designed
// one grows it to the left instead of under the field (to the right only as far
// as the window's left edge makes it).
void fitLabelBeforeField(QLabel *label);
