/*
 * Fills an application-modal dialog with a question and a picture, and makes the accepting button
 * both default and focused; the caller reads the answer from exec().
 */
#include "CoverOfferWindow.h"
#include "ui_CoverOfferWindow.h"

#include <QPushButton>

CoverOfferWindow::CoverOfferWindow(const QString &question, const QImage &preview, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::CoverOfferWindowDesign>())
{
    ui->setupUi(this);
    setWindowModality(Qt::ApplicationModal);
    ui->questionLabel->setText(question);
    // Spoken as the window opens, as a message box's text is.
    setAccessibleDescription(question);
    QImage shown = preview;
    // The picture arrives in device pixels: at a ratio of 1.5, one of 360 by 480 is drawn as 240
    // by 320 and so fits previewSize().
    shown.setDevicePixelRatio(devicePixelRatioF());
    ui->pictureLabel->setPixmap(QPixmap::fromImage(shown));
    ui->pictureLabel->setMinimumSize(previewSize());
    QPushButton *take = ui->buttons->button(QDialogButtonBox::Ok);
    take->setText(QStringLiteral("Взять &обложку"));
    take->setObjectName(QStringLiteral("takeButton"));
    take->setDefault(true);
    ui->buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    take->setFocus();
}

CoverOfferWindow::~CoverOfferWindow() = default;

QSize CoverOfferWindow::previewSize()
{
    return {240, 320};
}
