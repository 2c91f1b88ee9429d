/*
 * Keeps unwanted characters out of text fields through an event filter on the application object.
 * When a widget gets its Polish event, the filter hooks it once by type: a one-line field gets a
 * validator, or a slot on its edits if it already has a validator, and a multi-line editor gets a
 * watch on its document. These routes share one character test, and both one-line routes strip
 * through withoutUnwantedCharacters(), which also keeps the cursor in place.
 */
#include "InputCleaning.h"

#include "data/UnwantedCharacters.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QValidator>

namespace {

// toUcs4() joins surrogate pairs, so a character above U+FFFF is tested as one code point, not as
// two halves.
bool holdsUnwanted(QStringView text)
{
    for (const char32_t c : text.toUcs4())
        if (catalogue::isUnwantedCharacter(c))
            return true;
    return false;
}

// A one-line field's text is put right before the field takes it (a data
// field writes its record from the text it then has), by whatever route it
// came: keys, paste, drop, a screen reader.
class Cleaning : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override
    {
        if (holdsUnwanted(input))
            input = withoutUnwantedCharacters(input, &position);
        // Never Invalid or Intermediate: the text is repaired rather than refused, so no keystroke
        // is blocked.
        return Acceptable;
    }
};

void cleanLineEdit(QLineEdit *edit, const QString &text)
{
    if (!holdsUnwanted(text))
        return;
    // Read before setText(), which moves the cursor to the end. setText() emits textChanged but
    // not textEdited, so this slot does not call itself again.
    int position = edit->cursorPosition();
    const QString clean = withoutUnwantedCharacters(text, &position);
    edit->setText(clean);
    edit->setCursorPosition(position);
}

// Drops the characters from the part of the document just entered.
void cleanEntered(QWidget *editor, QTextDocument *document, int from, int added)
{
    // A pure deletion adds nothing to check. Without the focus the change did not come from
    // typing, so text loaded by the program stays as it is.
    if (added <= 0 || !editor->hasFocus())
        return;
    QTextCursor entered(document);
    entered.setPosition(from);
    // The last valid cursor position is characterCount() - 1, because the count includes the final
    // paragraph separator; the reported range can reach past it.
    entered.setPosition(qMin(from + added, document->characterCount() - 1), QTextCursor::KeepAnchor);
    const QString text = entered.selectedText();
    if (!holdsUnwanted(text))
        return;
    // selectedText() gives a paragraph break as U+2029; it is kept as one.
    QString clean;
    for (const char32_t c : text.toUcs4())
        if (c == 0x2029 || !catalogue::isUnwantedCharacter(c))
            clean += QString::fromUcs4(&c, 1);
    // Replaces the selection, which emits contentsChange again; that nested call finds nothing
    // unwanted and returns.
    entered.insertText(clean);
}

void watchDocument(QWidget *editor, QTextDocument *document)
{
    QPointer<QWidget> guarded(editor);
    QObject::connect(document, &QTextDocument::contentsChange, editor,
                     [guarded, document](int from, int, int added) {
                         if (guarded)
                             cleanEntered(guarded, document, from, added);
                     });
}

class InputCleaning : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The property marks a widget already hooked, so a repeated Polish event cannot connect it
        // twice. Every path returns false, so the widget still receives the event.
        if (event->type() != QEvent::Polish || watched->property(hooked).toBool())
            return false;
        if (auto *line = qobject_cast<QLineEdit *>(watched)) {
            // A field with a check of its own (an ISBN's) is cleaned after it.
            if (!line->validator())
                line->setValidator(new Cleaning(line));
            else
                connect(line, &QLineEdit::textEdited, line,
                        [line](const QString &text) { cleanLineEdit(line, text); });
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(watched)) {
            watchDocument(plain, plain->document());
        } else if (auto *rich = qobject_cast<QTextEdit *>(watched)) {
            if (!rich->isReadOnly())
                watchDocument(rich, rich->document());
        } else {
            return false;
        }
        watched->setProperty(hooked, true);
        return false;
    }

private:
    static constexpr const char *hooked = "stellanaInputCleaning";
};

} // namespace

// With a U+200B between "a" and "b" and the cursor at 2, the result is "ab" and the cursor 1. A
// character at or after the cursor does not move it.
QString withoutUnwantedCharacters(const QString &text, int *position)
{
    QString clean;
    clean.reserve(text.size());
    int movedBack = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        qsizetype length = 1;
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            length = 2;
        }
        if (catalogue::isUnwantedCharacter(c)) {
            if (position && i < *position)
                ++movedBack;
        } else {
            clean += QStringView(text).mid(i, length);
        }
        // Steps over the low half of a pair already handled.
        i += length - 1;
    }
    if (position)
        *position -= movedBack;
    return clean;
}

void dropUnwantedCharactersOnInput()
{
    // A static local is initialised once, so later calls install no second filter.
    static InputCleaning *const filter = [] {
        auto *installed = new InputCleaning(qApp);
        qApp->installEventFilter(installed);
        return installed;
    }();
    Q_UNUSED(filter);
}
