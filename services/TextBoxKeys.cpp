#include "services/TextBoxKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTextEdit>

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

// Ctrl+Tab and Ctrl+Shift+Tab in a tab widget: the next or the previous tab in the row, skipping
// the tabs taken out of it (Qt's own switching would show their pages) and the disabled ones, round
// from the last to the first unless the key repeats. Without another tab in the row the key goes
// on to the widgets around the tab widget.
bool SwitchTab(QTabWidget* tabs, QKeyEvent* key)
{
    const int step = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? -1 : 1;
    const int count = tabs->count();
    int at = tabs->currentIndex();
    for (int tried = 1; tried < count; ++tried) {
        at += step;
        if (at < 0 || at >= count) {
            if (key->isAutoRepeat()) break;
            at = at < 0 ? count - 1 : 0;
        }
        if (tabs->isTabVisible(at) && tabs->isTabEnabled(at)) {
            tabs->setCurrentIndex(at);
            key->accept();
            return true;
        }
    }
    key->ignore();
    return true;
}

class TextBoxKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (IsTabKey(*key) && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
            if (auto* tabs = qobject_cast<QTabWidget*>(watched)) return SwitchTab(tabs, key);
            // Ctrl+Tab and Ctrl+Shift+Tab are no typing: a memo that takes no tabs leaves them to
            // the widgets around it (a key ignored goes on to the parent).
            if (TakesNoTabs(watched)) {
                key->ignore();
                return true;
            }
            return false;
        }
        // Access keys and menu shortcuts have had the chord before it came here.
        return IsTextBox(watched) && (mods & Qt::AltModifier) && PutsText(*key);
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
