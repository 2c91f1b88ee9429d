#pragma once
// Standard controls that Qt lacks in the form the windows need.

#include <QComboBox>

class QLabel;
class QPushButton;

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

// The space kept between a window's edge and the controls in it.
inline constexpr int controlMargin = 8;

// Makes a label that stands before its field wide enough for its text while
// its right edge stays where it was designed: a font wider than the designed
// one grows it to the left, as far as the window's margin, and only then into
// the gap before its field (its buddy), never under it.
void fitLabelBeforeField(QLabel *label);

// Widens a button whose text the font makes wider than the designed width
// (keeping its left edge), so the text keeps the style's margins.
void fitButtonText(QPushButton *button);
