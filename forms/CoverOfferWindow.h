#pragma once
// A picture dropped on a row of the main list, offered before the book gets
// it, as the editor shows a cover before it is saved: the book, the picture
// as it will be kept, and whether it replaces the book's cover. "Взять
// обложку" (the default) gives it; "Отмена" and Escape leave the book as it is.

#include <QDialog>

#include <memory>

namespace Ui {
class CoverOfferWindowDesign;
}

// The controls are described in CoverOfferWindow.ui: questionLabel (the
// book and where the picture is from), pictureLabel, buttons.
class CoverOfferWindow : public QDialog
{
    Q_OBJECT
public:
    // `preview`: the cover made from the picture, scaled to fit previewSize()
    // in the window's device pixels.
    CoverOfferWindow(const QString &question, const QImage &preview, QWidget *parent);
    ~CoverOfferWindow() override;

    static QSize previewSize();

private:
    std::unique_ptr<Ui::CoverOfferWindowDesign> ui;
};
