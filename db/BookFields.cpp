/*
 * Keeps one table with a row for each book field and builds from it the list items, messages and
 * CSV header that name a field. The functions reach the table through bookField, which uses the
 * enumerator's number as the index, so the order of the rows holds it all together. Nothing here
 * opens the catalogue: the SQL is plain text that has to fit the tables it names and the statement
 * it is put into.
 */
#include "BookFields.h"

#include <vector>

namespace catalogue {

namespace {

// A static inside a function is built when first asked for, so other globals may use the table
// during their own start-up. It is const and lives until the program ends, so the references that
// bookField and caption() hand out do not go stale.
const std::vector<BookFieldText> &bookFields()
{
    // A row that stops early leaves width and limit at 0, as the first seven do. Place.Place and
    // Books.Des are qualified because both tables have columns called Place and Des. From People
    // on, the list item is a subquery tied to Books.IDKey, so the outer statement must select from
    // Books. It gives one value per book: group_concat folds several people or labels into one
    // text, after an inner SELECT has sorted them. A book without a row gives NULL, and so do
    // unread and not wanted, for which CASE has no branch.
    static const std::vector<BookFieldText> fields = {
        {BookField::Key, QStringLiteral("Books.IDKey"), QStringLiteral("IDKey"), QStringLiteral("№"), {}, {},
         QStringLiteral("номер"), {}},
        {BookField::Author, QStringLiteral("Books.Avtor"), QStringLiteral("Avtor"), QStringLiteral("Автор"),
         QStringLiteral("Автор"),
         {QStringLiteral("Авторы"), QStringLiteral("Писатель"), QStringLiteral("Author"), QStringLiteral("Authors"),
          QStringLiteral("Writer"), QStringLiteral("Avtor")},
         QStringLiteral("автор"), QStringLiteral("не указан автор")},
        {BookField::Title, QStringLiteral("Books.Name"), QStringLiteral("Name"), QStringLiteral("Название"),
         QStringLiteral("Название"),
         {QStringLiteral("Название книги"), QStringLiteral("Заглавие"), QStringLiteral("Книга"),
          QStringLiteral("Title"), QStringLiteral("Book title"), QStringLiteral("Book"), QStringLiteral("Name")},
         QStringLiteral("название"), QStringLiteral("не указано название")},
        {BookField::Place, QStringLiteral("Place.Place"), QStringLiteral("Place.Place"),
         QStringLiteral("Местоположение"), QStringLiteral("Местоположение"),
         {QStringLiteral("Место"), QStringLiteral("Место хранения"), QStringLiteral("Полка"), QStringLiteral("Шкаф"),
          QStringLiteral("Location"), QStringLiteral("Shelf"), QStringLiteral("Place")},
         QStringLiteral("место"), {}},
        {BookField::PlaceFullName, QStringLiteral("Place.Des"), {}, {}, QStringLiteral("Полное название места"),
         {QStringLiteral("Полное название"), QStringLiteral("Описание места"), QStringLiteral("Full place name"),
          QStringLiteral("Place full name"), QStringLiteral("Location description"),
          QStringLiteral("Shelf description"), QStringLiteral("Place description")},
         QStringLiteral("полное название места"), {}},
        {BookField::Note, QStringLiteral("Books.Des"), QStringLiteral("Books.Des"), QStringLiteral("Примечание"),
         QStringLiteral("Примечание"),
         {QStringLiteral("Примечания"), QStringLiteral("Заметка"), QStringLiteral("Заметки"),
          QStringLiteral("Комментарий"), QStringLiteral("Комментарии"), QStringLiteral("Note"),
          QStringLiteral("Notes"), QStringLiteral("Comment"), QStringLiteral("Comments"), QStringLiteral("Remarks"),
          QStringLiteral("Description"), QStringLiteral("Des")},
         QStringLiteral("примечание"), {}},
        // As typed: digits and a final X; matched by its 13-digit form.
        {BookField::Isbn, QStringLiteral("BookIsbn.Typed"), {}, QStringLiteral("ISBN"), QStringLiteral("ISBN"),
         {QStringLiteral("ISBN-10"), QStringLiteral("ISBN10"), QStringLiteral("ISBN-13"), QStringLiteral("ISBN13")},
         QStringLiteral("ISBN"), {}},
        // A detail's column in the list is a look-up beside the book's row.
        {BookField::People, QStringLiteral("BookPeople.Name"),
         QStringLiteral("(SELECT group_concat(Name || ' (' || Role || ')', '; ') FROM "
                        "(SELECT Name, Role FROM BookPeople WHERE BookPeople.Book = Books.IDKey ORDER BY Position))"),
         QStringLiteral("Участники"), QStringLiteral("Участники"),
         {QStringLiteral("Переводчики"), QStringLiteral("Переводчик"), QStringLiteral("Соавторы"),
          QStringLiteral("Contributors"), QStringLiteral("People")},
         QStringLiteral("участники"), {}, 220, 255},
        {BookField::Series, QStringLiteral("Series.Name"),
         QStringLiteral("(SELECT Series.Name FROM BookSeries JOIN Series ON Series.IDSeries = BookSeries.Series "
                        "WHERE BookSeries.Book = Books.IDKey)"),
         QStringLiteral("Серия"), QStringLiteral("Серия"),
         {QStringLiteral("Серия или собрание"), QStringLiteral("Собрание"), QStringLiteral("Series"),
          QStringLiteral("Collection")},
         QStringLiteral("серия"), {}, 200, 255},
        {BookField::Volume, QStringLiteral("BookSeries.Number"),
         QStringLiteral("(SELECT Number FROM BookSeries WHERE BookSeries.Book = Books.IDKey)"), QStringLiteral("Том"),
         QStringLiteral("Номер в серии"),
         {QStringLiteral("Том"), QStringLiteral("Номер тома"), QStringLiteral("Выпуск"), QStringLiteral("Volume"),
          QStringLiteral("Series number"), QStringLiteral("Number in series")},
         QStringLiteral("номер в серии"), {}, 50, 20},
        {BookField::SeriesVolumes, QStringLiteral("Series.Volumes"),
         QStringLiteral("(SELECT Series.Volumes FROM BookSeries JOIN Series ON Series.IDSeries = BookSeries.Series "
                        "WHERE BookSeries.Book = Books.IDKey)"),
         QStringLiteral("Томов"), QStringLiteral("Томов в собрании"),
         {QStringLiteral("Число томов"), QStringLiteral("Томов"), QStringLiteral("Volumes")},
         QStringLiteral("число томов"), {}, 60, 4},
        {BookField::SeriesFullTitle, QStringLiteral("Series.FullTitle"),
         QStringLiteral("(SELECT Series.FullTitle FROM BookSeries JOIN Series ON Series.IDSeries = BookSeries.Series "
                        "WHERE BookSeries.Book = Books.IDKey)"),
         QStringLiteral("Полное название серии"), QStringLiteral("Полное название серии"),
         {QStringLiteral("Series title"), QStringLiteral("Series full title")},
         QStringLiteral("полное название серии"), {}, 220, 255},
        {BookField::City, QStringLiteral("BookImprint.City"),
         QStringLiteral("(SELECT City FROM BookImprint WHERE BookImprint.Book = Books.IDKey)"), QStringLiteral("Город"),
         QStringLiteral("Город"),
         {QStringLiteral("Место издания"), QStringLiteral("City"), QStringLiteral("Place of publication")},
         QStringLiteral("город"), {}, 100, 255},
        {BookField::Publisher, QStringLiteral("BookImprint.Publisher"),
         QStringLiteral("(SELECT Publisher FROM BookImprint WHERE BookImprint.Book = Books.IDKey)"),
         QStringLiteral("Издательство"), QStringLiteral("Издательство"),
         {QStringLiteral("Издатель"), QStringLiteral("Publisher"), QStringLiteral("Publishers")},
         QStringLiteral("издательство"), {}, 170, 255},
        {BookField::Year, QStringLiteral("BookImprint.Year"),
         QStringLiteral("(SELECT Year FROM BookImprint WHERE BookImprint.Book = Books.IDKey)"), QStringLiteral("Год"),
         QStringLiteral("Год"), {QStringLiteral("Год издания"), QStringLiteral("Year"), QStringLiteral("Published")},
         QStringLiteral("год издания"), {}, 60, 4},
        {BookField::Pages, QStringLiteral("BookImprint.Pages"),
         QStringLiteral("(SELECT Pages FROM BookImprint WHERE BookImprint.Book = Books.IDKey)"),
         QStringLiteral("Страниц"), QStringLiteral("Страниц"),
         {QStringLiteral("Страницы"), QStringLiteral("Число страниц"), QStringLiteral("Pages")},
         QStringLiteral("число страниц"), {}, 70, 6},
        {BookField::Language, QStringLiteral("BookImprint.Language"),
         QStringLiteral("(SELECT Language FROM BookImprint WHERE BookImprint.Book = Books.IDKey)"),
         QStringLiteral("Язык"), QStringLiteral("Язык"), {QStringLiteral("Language")}, QStringLiteral("язык"), {}, 90, 64},
        {BookField::Labels, QStringLiteral("Labels.Name"),
         QStringLiteral("(SELECT group_concat(Name, '; ') FROM (SELECT Labels.Name FROM BookLabels "
                        "JOIN Labels ON Labels.IDLabel = BookLabels.Label WHERE BookLabels.Book = Books.IDKey "
                        "ORDER BY Labels.FoldedName))"),
         QStringLiteral("Метки"), QStringLiteral("Метки"),
         {QStringLiteral("Метка"), QStringLiteral("Теги"), QStringLiteral("Ярлыки"), QStringLiteral("Tags"),
          QStringLiteral("Labels")},
         QStringLiteral("метки"), {}, 170, 255},
        {BookField::Reading, QStringLiteral("BookStatus.Reading"),
         QStringLiteral("(SELECT CASE Reading WHEN 2 THEN 'прочитана' WHEN 1 THEN 'читаю' END FROM BookStatus "
                        "WHERE BookStatus.Book = Books.IDKey)"),
         QStringLiteral("Чтение"), QStringLiteral("Чтение"),
         {QStringLiteral("Статус чтения"), QStringLiteral("Reading status")},
         QStringLiteral("чтение"), {}, 100, 0},
        {BookField::Wanted, QStringLiteral("BookStatus.Wanted"),
         QStringLiteral("(SELECT CASE Wanted WHEN 1 THEN 'хочу купить' END FROM BookStatus "
                        "WHERE BookStatus.Book = Books.IDKey)"),
         QStringLiteral("Наличие"), QStringLiteral("Наличие"),
         {QStringLiteral("На полке или хочу купить")},
         QStringLiteral("наличие"), {}, 100, 0},
    };
    // Some limits repeat BookDetails.h by hand: 20 for a volume is maxVolumeText, 64 for a
    // language is maxLanguageText, 4 digits hold 1000 volumes and 6 digits hold 100000 pages.
    // Change them together, since nothing in the code ties them.
    return fields;
}

} // namespace

// Key is 0 and takes the first row, Author is 1, Wanted is 19 and takes the last of twenty. A new
// field goes into the enumeration and the table at the same position; put into one alone, it
// shifts the fields after it onto a neighbour's texts. The index is not range-checked.
const BookFieldText &bookField(BookField field)
{
    // The table is in the enumeration's order.
    return bookFields()[std::size_t(field)];
}

// The field must have a list item, as those in listedFields and detailFields do; PlaceFullName and
// Isbn have none, and the result for them is not a valid SELECT item. The square brackets keep a
// caption with spaces, such as "Полное название серии", one name in SQLite.
QString listedAs(BookField field)
{
    // One arg call fills both markers in a single pass, so a percent sign with a digit inside the
    // SQL would not be replaced by the caption.
    const BookFieldText &text = bookField(field);
    return QStringLiteral("%1 as [%2]").arg(text.listed, text.caption);
}

QString confirmationLine(BookField field, const QString &value)
{
    // The value is appended rather than passed through arg, so a title containing "%1" comes out
    // as it was typed.
    return caption(field) + QStringLiteral(": ") + value;
}

QString emptyFieldMessage(BookField field)
{
    // The field is named by its list caption, not by `said`, so it needs a caption; PlaceFullName
    // has none.
    return QStringLiteral("Не заполнено поле '%1', заполните пожалуйста.").arg(caption(field));
}

// Takes csvCaption, which can differ from the list's caption: Volume is "Том" in the list and
// "Номер в серии" in the file. Key has no csvCaption and is absent from csvFields.
QStringList csvHeader()
{
    QStringList header;
    // The order of the array is the order of the columns, so a row's values must be put together
    // in the same order or they land under the wrong headers.
    for (const BookField field : csvFields)
        header << bookField(field).csvCaption;
    return header;
}

} // namespace catalogue
