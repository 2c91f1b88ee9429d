/*
 * Keeps the texts of the book's fields in one table and builds from it the list's select items,
 * the delete confirmation, the empty-field message and the CSV headers. The functions that build
 * text reach a row through bookField, which takes the enumerator's value as the position in the
 * table, so the two orders must agree. The table is constant once built, and no other state is
 * shared.
 */
#include "BookFields.h"

#include <vector>

namespace catalogue {

namespace {

const std::vector<BookFieldText> &bookFields()
{
    // Built at the first call and kept until the program ends, so the references bookField hands
    // out stay valid. An empty entry means the field has no such text: Key has no CSV header, and
    // PlaceFullName is neither selected by the list nor captioned.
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
    };
    return fields;
}

} // namespace

// Isbn has the value 6 and takes the seventh row, so a new enumerator needs its row at the same
// position.
const BookFieldText &bookField(BookField field)
{
    // The table is in the enumeration's order.
    return bookFields()[std::size_t(field)];
}

QString listedAs(BookField field)
{
    // Meant for fields whose `listed` text is filled. Note gives "Books.Des as [Примечание]", the
    // table being named because Place has a Des column too.
    const BookFieldText &text = bookField(field);
    return QStringLiteral("%1 as [%2]").arg(text.listed, text.caption);
}

QString confirmationLine(BookField field, const QString &value)
{
    // Plain joining leaves a value that itself holds "%1" as it is.
    return caption(field) + QStringLiteral(": ") + value;
}

QString emptyFieldMessage(BookField field)
{
    // The field needs a caption to be named here, which PlaceFullName lacks.
    return QStringLiteral("Не заполнено поле '%1', заполните пожалуйста.").arg(caption(field));
}

QStringList csvHeader()
{
    QStringList header;
    // The order comes from csvFields, not from the table: Key is absent there and gets no column,
    // and the six headers run from "Автор" to "ISBN".
    for (const BookField field : csvFields)
        header << bookField(field).csvCaption;
    return header;
}

} // namespace catalogue
