#include "services/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace accesskeys {

namespace {

bool CanBeKey(QChar c) { return c.isLetterOrNumber(); }

QChar Folded(QChar c) { return c.toCaseFolded(); }

// The caption without any key marking: every single '&' removed, "&&" kept as the escaped "&&".
QString Unmarked(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
            out += QStringLiteral("&&");
            ++i;
        }
    }
    return out;
}

// The position in the caption of the character its first single '&' marks, or -1.
qsizetype MarkedPosition(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&')) continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

}  // namespace

QString PlainCaption(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

QChar AccessKey(const QString& caption)
{
    const qsizetype at = MarkedPosition(caption);
    if (at < 0 || !CanBeKey(caption[at])) return QChar();
    return Folded(caption[at]);
}

QString WithAccessKey(const QString& caption, QSet<QChar>* taken)
{
    const QChar own = AccessKey(caption);
    if (!own.isNull() && !taken->contains(own)) {
        taken->insert(own);
        // Only the first marking stays; a '&' that marks nothing is shown as written.
        const qsizetype at = MarkedPosition(caption);
        return Unmarked(caption.left(at - 1)) + QLatin1Char('&') + Unmarked(caption.mid(at));
    }
    const QString bare = Unmarked(caption);
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == QLatin1Char('&')) {
            ++i;   // an escaped "&&"
            continue;
        }
        if (!CanBeKey(bare[i]) || taken->contains(Folded(bare[i]))) continue;
        taken->insert(Folded(bare[i]));
        return bare.left(i) + QLatin1Char('&') + bare.mid(i);
    }
    return bare;
}

void AssignLevel(const QList<QAction*>& actions)
{
    QList<QAction*> items;
    for (QAction* a : actions) {
        if (!a || a->isSeparator()) continue;
        if (a->isVisible()) {
            items.push_back(a);
        } else if (!AccessKey(a->text()).isNull()) {
            // A hidden menu or item is never reached by its key: it has none.
            a->setText(Unmarked(a->text()));
        }
    }
    // Keys the captions already carry are kept first (the first caption of a key wins it), then
    // the others take the first letter still free.
    QSet<QChar> taken;
    QList<QAction*> rest;
    for (QAction* a : items) {
        const QChar own = AccessKey(a->text());
        if (!own.isNull() && !taken.contains(own)) {
            const QString text = WithAccessKey(a->text(), &taken);
            if (text != a->text()) a->setText(text);
        } else {
            rest.push_back(a);
        }
    }
    for (QAction* a : rest) {
        // A key that another caption of the level won is given up for a free one.
        const QString text = WithAccessKey(Unmarked(a->text()), &taken);
        if (text != a->text()) a->setText(text);
    }
}

void AssignAccessKeys(QMenu* menu)
{
    if (!menu) return;
    const QList<QAction*> actions = menu->actions();
    AssignLevel(actions);
    for (QAction* a : actions) {
        if (a->menu() && a->menu() != menu) AssignAccessKeys(a->menu());
    }
}

void AssignAccessKeys(QMenuBar* bar)
{
    if (!bar) return;
    const QList<QAction*> actions = bar->actions();
    AssignLevel(actions);
    for (QAction* a : actions) AssignAccessKeys(a->menu());
}

namespace {

// One captioned control: a button or buddy label, or one tab of a tab widget.
struct Control {
    QWidget* widget = nullptr;
    int tab = -1;   // the tab's index when the widget is a QTabWidget
};

QString CaptionOf(const Control& c)
{
    if (c.tab >= 0) return static_cast<QTabWidget*>(c.widget)->tabText(c.tab);
    if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(c.widget)) return l->text();
    return QString();
}

void SetCaption(const Control& c, const QString& text)
{
    if (CaptionOf(c) == text) return;
    if (c.tab >= 0) {
        static_cast<QTabWidget*>(c.widget)->setTabText(c.tab, text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(c.widget)) {
        l->setText(text);
    }
}

// The tab page holding w (w itself counts), or the window when w is on no tab page.
QWidget* ScopeOf(QWidget* w, QWidget* window)
{
    for (QWidget* p = w; p && p != window; p = p->parentWidget()) {
        QWidget* stack = p->parentWidget();
        if (!qobject_cast<QStackedWidget*>(stack)) continue;
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        if (tabs && tabs->indexOf(p) >= 0) return p;
    }
    return window;
}

// The scope around a scope: the tab page or window holding the tab widget of the page.
QWidget* OuterScope(QWidget* scope, QWidget* window)
{
    if (scope == window || !scope->parentWidget()) return window;
    return ScopeOf(scope->parentWidget(), window);
}

// The window's widgets in tab order, then any the focus chain does not hold.
QList<QWidget*> WidgetsOf(QWidget* window)
{
    QList<QWidget*> out;
    QSet<QWidget*> seen;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    const QSet<QWidget*> members(all.begin(), all.end());
    QWidget* w = window->nextInFocusChain();
    for (qsizetype guard = 0; w && w != window && guard <= all.size(); ++guard, w = w->nextInFocusChain()) {
        if (members.contains(w) && !seen.contains(w)) {
            seen.insert(w);
            out.push_back(w);
        }
    }
    for (QWidget* c : all) {
        if (!seen.contains(c)) out.push_back(c);
    }
    return out;
}

struct Scopes {
    QList<QWidget*> order;                 // scopes, each after the scope around it
    QHash<QWidget*, QList<Control>> controls;
};

Scopes CollectScopes(QWidget* window)
{
    Scopes s;
    s.order.push_back(window);
    s.controls.insert(window, {});
    for (QWidget* w : WidgetsOf(window)) {
        if (w->window() != window) continue;
        QWidget* scope = ScopeOf(w, window);
        if (scope == w) scope = OuterScope(w, window);   // a tab page belongs to the scope around it
        auto add = [&](const Control& c) {
            if (PlainCaption(CaptionOf(c)).trimmed().isEmpty()) return;
            if (!s.controls.contains(scope)) {
                s.order.push_back(scope);
                s.controls.insert(scope, {});
            }
            s.controls[scope].push_back(c);
        };
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) add(Control{tabs, i});
        } else if (qobject_cast<QAbstractButton*>(w)) {
            // The tab bar's own scroll buttons carry no caption and are left out as empty.
            add(Control{w, -1});
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // A label that shows rich text would show the '&' as written.
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            if (l->buddy() && !rich) add(Control{w, -1});
        }
    }
    // Every page scope comes after the scopes around it.
    QList<QWidget*> sorted;
    QSet<QWidget*> placed;
    std::function<void(QWidget*)> place = [&](QWidget* scope) {
        if (placed.contains(scope)) return;
        if (scope != window) place(OuterScope(scope, window));
        placed.insert(scope);
        sorted.push_back(scope);
        if (!s.controls.contains(scope)) s.controls.insert(scope, {});
    };
    for (QWidget* scope : s.order) place(scope);
    s.order = sorted;
    return s;
}

bool Shown(const Control& c, QWidget* scope)
{
    if (c.widget != scope && !c.widget->isVisibleTo(scope)) return false;
    if (c.tab >= 0) return static_cast<QTabWidget*>(c.widget)->isTabVisible(c.tab);
    return true;
}

// One group of controls: their own free keys kept first, then the others take free letters.
void AssignGroup(const QList<Control>& group, QSet<QChar>* taken)
{
    QList<Control> rest;
    for (const Control& c : group) {
        const QString caption = CaptionOf(c);
        const QChar own = AccessKey(caption);
        if (!own.isNull() && !taken->contains(own)) {
            SetCaption(c, WithAccessKey(caption, taken));
        } else {
            rest.push_back(c);
        }
    }
    for (const Control& c : rest) SetCaption(c, WithAccessKey(Unmarked(CaptionOf(c)), taken));
}

}  // namespace

QSet<QChar> MenuBarKeys(QWidget* window)
{
    QSet<QChar> keys;
    if (!window) return keys;
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() != window) continue;
        for (QAction* a : bar->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QChar key = AccessKey(a->text());
            if (!key.isNull()) keys.insert(key);
        }
    }
    return keys;
}

void AssignWindowAccessKeys(QWidget* window, const QSet<QChar>& reserved)
{
    if (!window) return;
    const Scopes s = CollectScopes(window);
    QSet<QChar> base = reserved;
    base.unite(MenuBarKeys(window));
    // The controls shown now choose first, in every scope: a hidden control of the window (a page
    // not shown, a console not open) never takes a letter from the tab page in view.
    QHash<QWidget*, QSet<QChar>> shownTaken;   // keys reachable in a scope: its own and those around it
    QHash<QWidget*, QSet<QChar>> shownOwn;     // keys of a scope's own shown controls
    for (QWidget* scope : s.order) {
        const QSet<QChar> around = scope == window ? base : shownTaken.value(OuterScope(scope, window));
        QSet<QChar> taken = around;
        QList<Control> shown;
        for (const Control& c : s.controls.value(scope))
            if (Shown(c, scope)) shown.push_back(c);
        AssignGroup(shown, &taken);
        shownOwn.insert(scope, taken - around);
        shownTaken.insert(scope, taken);
    }
    // Then the hidden ones take what is left: apart from the keys of the scopes around them and
    // from the shown controls of their own scope and of every page inside it, which they would
    // stand beside once shown.
    QHash<QWidget*, QSet<QChar>> own = shownOwn;   // each scope's own keys, shown and hidden
    for (QWidget* scope : s.order) {
        QSet<QChar> taken = base;
        for (QWidget* p = scope; p != window;) {
            p = OuterScope(p, window);
            taken.unite(own.value(p));
        }
        taken.unite(shownOwn.value(scope));
        for (QWidget* inner : s.order) {
            for (QWidget* p = inner; p != window;) {
                p = OuterScope(p, window);
                if (p == scope) {
                    taken.unite(shownOwn.value(inner));
                    break;
                }
            }
        }
        QList<Control> hidden;
        for (const Control& c : s.controls.value(scope))
            if (!Shown(c, scope)) hidden.push_back(c);
        const QSet<QChar> before = taken;
        AssignGroup(hidden, &taken);
        own[scope].unite(taken - before);
    }
}

QList<QStringList> WindowKeyScopes(QWidget* window)
{
    QList<QStringList> out;
    if (!window) return out;
    const Scopes s = CollectScopes(window);
    QHash<QWidget*, QStringList> reach;
    for (QWidget* scope : s.order) {
        QStringList captions = scope == window ? QStringList() : reach.value(OuterScope(scope, window));
        for (const Control& c : s.controls.value(scope)) captions.push_back(CaptionOf(c));
        reach.insert(scope, captions);
        out.push_back(captions);
    }
    return out;
}

}  // namespace accesskeys
