#pragma once
// The phone part of a window: starts the phone server for the window's
// Upload, shows its address as a QR code (libqrencode) and as text, says how
// many requests it refused, and stops it when told (the window tells it as it
// closes). The scanning window uses it for barcodes; the editor can use it
// for covers with an Upload of its own.

#include "PhoneServer.h"

#include <QObject>

class QGroupBox;
class QLabel;

class PhonePanel : public QObject
{
    Q_OBJECT
public:
    // `box` holds `qr` and `address`; it is hidden until the server starts.
    PhonePanel(phone::Upload upload, QGroupBox *box, QLabel *qr, QLabel *address, QObject *parent);

    // Starts the server and shows the box; when it cannot (no home network
    // to listen on), the box stays hidden and the reason is returned.
    QString start();
    void stop();
    bool listening() const { return server_->listening(); }
    phone::Server *server() const { return server_; }

private:
    void showAddress();

    phone::Server *server_;
    QGroupBox *box_;
    QLabel *qr_;
    QLabel *address_;
};

// The text as a QR code: black modules on white with the quiet zone, each
// module `module` pixels.
QImage qrCodeImage(const QString &text, int module);
