// libFuzzer target for our own Jet reader: any bytes, as a file's, are read
// as the importer reads them (the catalogue, every table it lists, Books and
// Place by name) and must end in rows or faults, never in a crash, a hang or
// a read outside the bytes (run under AddressSanitizer).

#include "JetReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString fault;
    (void)jet::decodeText(data, size, &fault);
    try {
        const jet::File file(bytes, QStringLiteral("fuzz.mdb"));
        QStringList names = file.tableNames();
        names << QStringLiteral("Books") << QStringLiteral("Place");
        for (const QString &name : names) {
            try {
                std::size_t cells = 0;
                (void)file.readTable(name, {}, nullptr, [&](const jet::Table &, jet::Row &&row) {
                    cells += row.cells.size();
                });
            } catch (const jet::JetError &) {
            }
        }
    } catch (const jet::JetError &) {
    }
    return 0;
}
