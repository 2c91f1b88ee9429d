/*
 * Holds the session's shared helpers, which open the connection on demand, map grid rows to
 * dataset rows and parse book keys strictly.
 */
#include "CatalogueSession.h"

#include "data/ADO.h"
#include "data/DataError.h"
#include "widgets/DBControls.h"

sqlite3 *CatalogueSession::openHandle()
{
    TADOConnection *db = connection();
    if (!db->Connected())
        db->setConnected(true);
    return db->handle();
}

std::vector<int> CatalogueSession::shownRows()
{
    TDBGrid *grid = bookGrid();
    const int rows = grid->model()->rowCount();
    std::vector<int> dataRows;
    dataRows.reserve(std::size_t(rows));
    // The grid may be sorted, so its row number is not the query's.
    for (int shown = 0; shown < rows; ++shown)
        dataRows.push_back(grid->dataSetRow(shown));
    return dataRows;
}

qint64 bookKeyFromText(const QString &keyText)
{
    bool whole = false;
    const qint64 key = keyText.toLongLong(&whole);
    // "12a" and an empty text both raise; neither becomes key 0.
    if (!whole)
        throw Exception(keyText.isEmpty()
                            ? QStringLiteral("Книга не выбрана")
                            : QStringLiteral("Ключ книги «%1» не является целым числом").arg(keyText));
    return key;
}
