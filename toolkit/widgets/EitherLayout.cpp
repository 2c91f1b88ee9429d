#include "EitherLayout.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

// Qt's own entry into its shortcut map with a key of our choosing (QtTest
// drives shortcuts through it on every platform).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                                const QString &text, bool autorep, ushort count);

namespace {

// The key of a mnemonic in the caption, as Qt reads it.
int mnemonicKey(const QString &caption)
{
    const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
    return mnemonic.isEmpty() ? 0 : int(mnemonic[0].key());
}

QList<QAction *> menuActions(QWidget *menu)
{
    QList<QAction *> actions;
    for (QAction *action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator())
            actions << action;
    }
    return actions;
}

// An open menu or the menu bar, entered from the keyboard, picks by the
// letter alone: the Latin letter is given as the Cyrillic one on its key
// where no entry answers to the Latin letter and one answers to the other.
bool pickInMenu(QWidget *menu, QKeyEvent *event, QChar cyrillic)
{
    const QList<QAction *> actions = menuActions(menu);
    const int latin = event->key();
    const int other = cyrillic.toUpper().unicode();
    const auto answers = [&actions](int key) {
        return std::any_of(actions.cbegin(), actions.cend(), [key](QAction *a) { return mnemonicKey(a->text()) == key; });
    };
    if (answers(latin) || !answers(other))
        return false;
    QKeyEvent translated(QEvent::KeyPress, other, event->modifiers(), QString(cyrillic));
    QCoreApplication::sendEvent(menu, &translated);
    return true;
}

class EitherLayout : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        const QChar cyrillic = cyrillicOnSameKey(key->key());
        if (cyrillic.isNull())
            return false;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (qobject_cast<QMenu *>(watched) || qobject_cast<QMenuBar *>(watched)) {
            if ((modifiers & ~(Qt::ShiftModifier | Qt::AltModifier)) != 0)
                return false;
            return pickInMenu(static_cast<QWidget *>(watched), key, cyrillic);
        }
        // Taken where it enters, at its window: from there it passes on to
        // the focused widget and each of its parents.
        if (modifiers != Qt::AltModifier || !watched->isWindowType())
            return false;
        // Alt and a letter that no shortcut took: once more as the Cyrillic
        // letter on that key, through the same map of shortcuts and mnemonics.
        QObject *target = QApplication::focusObject();
        if (!target)
            target = watched;
        const int other = cyrillic.toUpper().unicode();
        return qt_sendShortcutOverrideEvent(target, key->timestamp(), other, Qt::AltModifier, QString(cyrillic),
                                            key->isAutoRepeat(), 1);
    }
};

} // namespace

QChar cyrillicOnSameKey(int latinKey)
{
    switch (latinKey) {
    case Qt::Key_Q: return QChar(0x0439); // й
    case Qt::Key_W: return QChar(0x0446); // ц
    case Qt::Key_E: return QChar(0x0443); // у
    case Qt::Key_R: return QChar(0x043A); // к
    case Qt::Key_T: return QChar(0x0435); // е
    case Qt::Key_Y: return QChar(0x043D); // н
    case Qt::Key_U: return QChar(0x0433); // г
    case Qt::Key_I: return QChar(0x0448); // ш
    case Qt::Key_O: return QChar(0x0449); // щ
    case Qt::Key_P: return QChar(0x0437); // з
    case Qt::Key_BracketLeft: return QChar(0x0445); // х
    case Qt::Key_BracketRight: return QChar(0x044A); // ъ
    case Qt::Key_A: return QChar(0x0444); // ф
    case Qt::Key_S: return QChar(0x044B); // ы
    case Qt::Key_D: return QChar(0x0432); // в
    case Qt::Key_F: return QChar(0x0430); // а
    case Qt::Key_G: return QChar(0x043F); // п
    case Qt::Key_H: return QChar(0x0440); // р
    case Qt::Key_J: return QChar(0x043E); // о
    case Qt::Key_K: return QChar(0x043B); // л
    case Qt::Key_L: return QChar(0x0434); // д
    case Qt::Key_Semicolon: return QChar(0x0436); // ж
    case Qt::Key_Apostrophe: return QChar(0x044D); // э
    case Qt::Key_Z: return QChar(0x044F); // я
    case Qt::Key_X: return QChar(0x0447); // ч
    case Qt::Key_C: return QChar(0x0441); // с
    case Qt::Key_V: return QChar(0x043C); // м
    case Qt::Key_B: return QChar(0x0438); // и
    case Qt::Key_N: return QChar(0x0442); // т
    case Qt::Key_M: return QChar(0x044C); // ь
    case Qt::Key_Comma: return QChar(0x0431); // б
    case Qt::Key_Period: return QChar(0x044E); // ю
    case Qt::Key_QuoteLeft: return QChar(0x0451); // ё
    default: return QChar();
    }
}

void answerMnemonicsInEitherLayout()
{
    static EitherLayout *const filter = [] {
        auto *installed = new EitherLayout(qApp);
        qApp->installEventFilter(installed);
        return installed;
    }();
    Q_UNUSED(filter);
}
