/*
 * Gives two kinds of edit their own accessibility interface, through a factory registered with Qt.
 * When an assistive tool asks about such an edit, Qt calls the factory, wraps the widget and
 * reaches the text functions through interface_cast. Changes to the text all end in replaceText,
 * which works through the widget's selection, so a call moves the cursor and replaces the user's
 * selection. Functions that return text first check the echo mode and give nothing of a text that
 * isn't shown plainly. The interface keeps no state of its own: each answer is read from the
 * widget.
 */
#include "EditAccessible.h"

#include <QAccessibleWidget>
#include <QLineEdit>

namespace {


// Qt's own interface for an edit replaces its text the way code does, which
// neither the typing limit nor a data edit's writing sees. This one edits the
// text the way the user's own edits do (select, then insert or delete), so
// both apply to what a screen reader or a test tool puts in.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface
{
public:
    explicit EditAccessible(QLineEdit *edit) : QAccessibleWidget(edit, QAccessible::EditableText)
    {
        // Qt reports the edit as the controller of objects connected to these signals.
        addControllingSignal(QStringLiteral("textChanged(QString)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    // The cast needs no check because the factory creates this interface for a QLineEdit only.
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
    // False for each echo mode but Normal, including the one that shows characters only while they
    // are being typed.
    bool showsText() const { return edit()->echoMode() == QLineEdit::Normal; }

    // The text around `offset` (-2: the cursor) as `read` finds it at a real
    // offset; nothing of a text that is not shown.
    template <class Read>
    QString shownAround(int offset, int *startOffset, int *endOffset, Read read) const
    {
        if (!showsText()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        // Only -2 is translated here; other offsets reach `read` as given, and `read` then sets
        // the two range ends itself.
        return read(offset == -2 ? cursorPosition() : offset);
    }

    // The pointer leaves as void*, so each cast must first select the right base: with several
    // bases their addresses within the object differ, and the caller casts straight back to the
    // interface it asked for.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.passwordEdit = !showsText();
        state.selectableText = true;
        return state;
    }

    // The base class answers for the name, the description and the other kinds, and also when the
    // value is empty or hidden.
    QString text(QAccessible::Text kind) const override
    {
        QString value;
        if (kind == QAccessible::Value && showsText())
            value = edit()->text();
        return value.isEmpty() ? QAccessibleWidget::text(kind) : value;
    }

    // Setting the value replaces the whole range through replaceText, so it is refused on a
    // read-only or disabled edit like any other change.
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    // QAccessibleEditableTextInterface
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    // Offsets are clamped to the text, and an end before the start becomes the start. In "abcd",
    // replacing 3 to 9 by "x" selects only "d" and gives "abcx". An empty range merely places the
    // cursor, and insert() then adds the text there.
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        QLineEdit *line = edit();
        if (line->isReadOnly() || !line->isEnabled())
            return;
        const int start = std::clamp(startOffset, 0, characterCount());
        const int end = std::clamp(endOffset, start, characterCount());
        line->setSelection(start, end - start);
        // del() with nothing selected would delete the character after the cursor, so an empty
        // text over an empty range must do nothing.
        if (!text.isEmpty())
            line->insert(text);
        else if (end > start)
            line->del();
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A line edit has at most one selection, so 0 is the only valid index; otherwise both
        // offsets stay 0.
        if (selectionIndex != 0 || !edit()->hasSelectedText())
            return;
        *startOffset = edit()->selectionStart();
        *endOffset = *startOffset + edit()->selectionLength();
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    // Replaces the present selection, as the edit can't hold a second one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // The widget takes a length, not an end: 2 to 5 becomes start 2, length 3.
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset || !showsText())
            return {};
        // The end is exclusive and may lie past the text: for "abc", 1 to 9 gives "bc".
        return edit()->text().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                             int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            // The qualified call runs Qt's own boundary search; an unqualified one would come back
            // to this override and recurse.
            return QAccessibleTextInterface::textBeforeOffset(at, boundary, startOffset, endOffset);
        });
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                            int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            return QAccessibleTextInterface::textAfterOffset(at, boundary, startOffset, endOffset);
        });
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        return shownAround(offset, startOffset, endOffset, [&](int at) {
            return QAccessibleTextInterface::textAtOffset(at, boundary, startOffset, endOffset);
        });
    }
    // Counts QString's UTF-16 units, the same units the edit uses for its cursor and selection.
    int characterCount() const override { return int(edit()->text().size()); }
    // Measured from the cursor, which the edit places for us (scrolling included).
    QRect characterRect(int offset) const override
    {
        // Empty past the end and for a text that isn't shown, so neither gets a rectangle.
        const QString character = text(offset, offset + 1);
        if (character.isEmpty())
            return {};
        const QFontMetrics metrics(edit()->font());
        const QString shown = edit()->text();
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // The cursor's x plus the difference of two text widths: with the cursor at x 50 after 40
        // pixels of text, a character that starts after 16 pixels is at 50 + 16 - 40 = 26.
        const int x = cursor.x() + metrics.horizontalAdvance(shown.left(offset))
                      - metrics.horizontalAdvance(shown.left(edit()->cursorPosition()));
        const QRect rect(x, cursor.y(), metrics.horizontalAdvance(character), metrics.height());
        // Accessibility rectangles are in screen coordinates, while the cursor's is in the
        // widget's.
        return QRect(edit()->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The edit keeps its cursor in view, so moving the cursor is what scrolls. The start comes
        // last, which leaves the cursor there.
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }
    // Plain text has no formatting to report, so the range is empty.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }
};

// Qt tries an object's own class name first and then those of its base classes, so these names are
// met before QLineEdit and classes derived from them are served too. Null lets Qt go on to its
// other factories.
QAccessibleInterface *editAccessible(const QString &className, QObject *object)
{
    if ((className == QLatin1String("TEdit") || className == QLatin1String("TDBEdit"))
        && qobject_cast<QLineEdit *>(object))
        return new EditAccessible(static_cast<QLineEdit *>(object));
    return nullptr;
}

} // namespace

// The static initialiser registers the factory on the first call only. Qt caches one interface per
// object, so an edit already asked about keeps the one it has: call this before edits are in use.
void installEditAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(editAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
