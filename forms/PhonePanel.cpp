/*
 * Shows the phone server's page address as a QR code and as text. start() has the server listen
 * first, since both are made from the address it then has; later a change in the refused count
 * comes through refusedChanged to showAddress(), which writes the text again.
 */
#include "PhonePanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <qrencode.h>

#include <memory>

QImage qrCodeImage(const QString &text, int module)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest size that fits, and the last argument keeps
    // upper and lower case apart. The library allocates the result, so QRcode_free is the deleter.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), &QRcode_free);
    if (!code)
        return {};
    constexpr int quiet = 4; // modules of white around, as readers want
    // A code 21 modules wide at 4 pixels a module gives (21 + 2 * 4) * 4 = 116 pixels a side.
    const int side = (code->width + 2 * quiet) * module;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Only the lowest bit of a data byte tells black from white.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * module, (y + quiet) * module, module, module, Qt::black);
    return image;
}

PhonePanel::PhonePanel(phone::Upload upload, QGroupBox *box, QLabel *qr, QLabel *address, QObject *parent)
    : QObject(parent), server_(new phone::Server(std::move(upload), this)), box_(box), qr_(qr), address_(address)
{
    server_->setObjectName(QStringLiteral("phoneServer"));
    box_->hide();
    connect(server_, &phone::Server::refusedChanged, this, [this] { showAddress(); });
}

QString PhonePanel::start()
{
    try {
        server_->start();
    } catch (const phone::ServerError &error) {
        // The box may still be showing from an earlier start.
        box_->hide();
        return error.Message();
    }
    box_->show();
    const QString page = server_->pageAddress().toString();
    qr_->setPixmap(QPixmap::fromImage(qrCodeImage(page, 4)));
    qr_->setAccessibleDescription(page);
    qr_->show();
    showAddress();
    return {};
}

void PhonePanel::stop()
{
    server_->stop();
    box_->hide();
}

void PhonePanel::showAddress()
{
    if (!server_->listening())
        return;
    QString text = QStringLiteral("Наведите камеру телефона на QR-код или наберите в браузере телефона адрес:\n"
                                  "%1\n\nТелефон должен быть в той же сети Wi-Fi, что и компьютер. Адрес "
                                  "действует, пока открыто это окно.")
                       .arg(server_->pageAddress().toString());
    if (server_->refused() > 0)
        text += QStringLiteral("\nОтклонено запросов: %1.").arg(server_->refused());
    address_->setText(text);
}
