#include "JetFile.h"

#include <QByteArray>
#include <QFile>

namespace catalogue {

JetFormat jetFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return JetFormat::NotJet;
    // 00 01 00 00, the engine's name padded with a NUL, then the format
    // version: 0 for Jet 3, 1 for Jet 4, 2 and above for ACE.
    const QByteArray head = file.read(0x15);
    if (head.size() < 0x15 || !head.startsWith(QByteArray("\x00\x01\x00\x00", 4)))
        return JetFormat::NotJet;
    const QByteArray engine = head.mid(4, 16);
    const char version = head.at(0x14);
    if (engine == QByteArray("Standard Jet DB\0", 16))
        return version == 0 ? JetFormat::Jet3 : JetFormat::Jet4;
    if (engine == QByteArray("Standard ACE DB\0", 16))
        return JetFormat::Ace;
    return JetFormat::NotJet;
}

} // namespace catalogue
