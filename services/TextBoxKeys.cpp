#include "services/TextBoxKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <memory>

namespace accesskeys {

namespace {

// The widgets that take typed characters: line edits (an editable combo box's among them), memos,
// spin boxes (their line edit gets its keys through them) and combo boxes (a list chooses the item
// that starts with the character typed).
bool IsTextBox(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
           qobject_cast<const QTextEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o) ||
           qobject_cast<const QComboBox*>(o);
}

bool TakesNoTabs(const QObject* o)
{
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(o)) return memo->tabChangesFocus();
    if (const auto* memo = qobject_cast<const QTextEdit*>(o)) return memo->tabChangesFocus();
    return false;
}

bool IsTabKey(const QKeyEvent& key) { return key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab; }

// A key that puts something into the text: a character (a tab included) or a line break. Keys
// that only edit or move (Backspace, Delete, the arrows, Escape) carry no text or a control
// character and are left alone.
bool PutsText(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) return true;
    const QString text = key.text();
    if (text.isEmpty()) return false;
    const QChar c = text.front();
    return c == QLatin1Char('\t') || c.category() != QChar::Other_Control;
}

class TextBoxKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !IsTextBox(watched)) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (IsTabKey(*key) && TakesNoTabs(watched) && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
            // Ctrl+Tab and Ctrl+Shift+Tab are no typing: the memo leaves them to the widgets
            // around it, as Qt hands on a key a widget does not use.
            auto* widget = static_cast<QWidget*>(watched);
            if (QWidget* around = widget->isWindow() ? nullptr : widget->parentWidget()) {
                std::unique_ptr<QKeyEvent> passed(key->clone());
                QCoreApplication::sendEvent(around, passed.get());
            }
            return true;
        }
        // Access keys and menu shortcuts have had the chord before it came here.
        return (mods & Qt::AltModifier) && PutsText(*key);
    }
};

QPointer<TextBoxKeyFilter>& Installed()
{
    static QPointer<TextBoxKeyFilter> filter;
    return filter;
}

}  // namespace

void InstallTextBoxKeys()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || TextBoxKeysInstalled()) return;
    Installed() = new TextBoxKeyFilter(app);
    app->installEventFilter(Installed());
}

bool TextBoxKeysInstalled()
{
    const QPointer<TextBoxKeyFilter>& filter = Installed();
    return filter && filter->parent() == QCoreApplication::instance();
}

}  // namespace accesskeys
