// What an import says it did, for people: the counts, then each row refused.

#include "CsvImport.h"
#include "ImportRows.h"

namespace exchange {

namespace {

// The rows named, then how many more there were ("и ещё 3"), as one list.
QString rowList(QStringList named, qsizetype total)
{
    // The total is counted apart from the list, which may hold only the first rows. With 20 rows
    // named out of 25 the text ends in "и ещё 5"; when both numbers agree nothing is added. The
    // list comes by value, so the extra entry does not reach the caller's copy.
    if (total > named.size())
        named << QStringLiteral("и ещё %1").arg(total - named.size());
    return named.join(QStringLiteral(", "));
}

} // namespace

QStringList ImportReport::lines() const
{
    QStringList lines;
    // A cancelled import gets this one line, and none of the counts below are read.
    if (cancelled) {
        lines << QStringLiteral("Импорт отменён, в каталог ничего не записано.");
        return lines;
    }
    // When nothing was added but 3 books were already there, this prints "Добавлено книг: 0." and
    // the line about those 3 further down gives the reason.
    if (booksAdded > 0 || alreadyThere > 0 || identicalRowCount > 0) // none added: a line below says why
        lines << QStringLiteral("Добавлено книг: %1.").arg(booksAdded);
    else if (refusedCount > 0)
        lines << QStringLiteral("Ни одна строка файла не подошла, в каталог ничего не записано.");
    else
        lines << QStringLiteral("В файле нет ни одной книги, только строка заголовков; в каталог ничего не записано.");
    if (placesCreatedCount == 0) {
        if (booksAdded > 0)
            lines << QStringLiteral("Новых мест нет.");
    } else {
        constexpr int named = 20;
        QStringList names;
        // mid() stops at the end of a shorter list, so fewer than 20 places need no check of their
        // own.
        for (const QString &name : placesCreated.mid(0, named))
            names << quoted(name);
        if (placesCreatedCount > named)
            names << QStringLiteral("…");
        // The names are filled in last: arg() replaces the lowest marker left in the text, so a
        // place called "%1" would swallow a later argument.
        lines << QStringLiteral("Создано мест: %1 (%2).").arg(placesCreatedCount).arg(names.join(QStringLiteral(", ")));
    }
    if (emptyRows > 0)
        lines << QStringLiteral("Пустых строк пропущено: %1.").arg(emptyRows);
    if (!replacedRows.empty())
        lines << QStringLiteral("Байты не в кодировке UTF-8 заменены знаком «\uFFFD»: %1.").arg(replacedRowsText);
    if (wrongCheckDigitCount > 0) {
        QStringList rows;
        for (const Refusal &warned : wrongCheckDigits)
            rows << QStringLiteral("строка %1 (%2)").arg(warned.row).arg(warned.reason);
        lines << QStringLiteral("Контрольная цифра ISBN не сходится, номер записан как есть — проверьте его: %1.")
                     .arg(rowList(rows, wrongCheckDigitCount));
    }
    if (alreadyThere > 0)
        lines << QStringLiteral("Не добавлены книги, которые уже были в каталоге до импорта (уже были: %1).")
                     .arg(alreadyThere);
    if (droppedCharacters > 0) {
        QStringList rows;
        for (const int row : cleanedRows)
            rows << QString::number(row);
        lines << QStringLiteral("Убраны невидимые и управляющие знаки: %1 (%2 %3).")
                     .arg(droppedCharacters)
                     .arg(cleanedRowCount == 1 ? QStringLiteral("строка") : QStringLiteral("строки"))
                     .arg(rowList(rows, cleanedRowCount));
    }
    if (identicalRowCount > 0) {
        QStringList rows;
        for (const Refusal &repeat : identicalRows)
            rows << QStringLiteral("строка %1 — %2").arg(repeat.row).arg(repeat.reason);
        lines << QStringLiteral("Не добавлены строки, во всех столбцах такие же, как строка выше (%1): %2.")
                     .arg(identicalRowCount)
                     .arg(rowList(rows, identicalRowCount));
    }
    if (refusedCount == 0) {
        lines << QStringLiteral("Отклонённых строк нет.");
    } else {
        // The heading depends on whether every refusal was kept: 500 refused with 100 kept reads
        // "500 (ниже первые 100)", and with all kept the bracket is left out.
        lines << (refusedCount > qsizetype(refused.size())
                      ? QStringLiteral("Отклонено строк: %1 (ниже первые %2):").arg(refusedCount).arg(refused.size())
                      : QStringLiteral("Отклонено строк: %1:").arg(refusedCount));
        for (const Refusal &refusal : refused)
            lines << QStringLiteral("Строка %1: %2.").arg(refusal.row).arg(refusal.reason);
    }
    return lines;
}

} // namespace exchange
