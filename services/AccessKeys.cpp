#include "services/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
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

void AssignLevel(const QList<QAction*>& actions, const QSet<QChar>& reserved)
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
    QSet<QChar> taken = reserved;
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

void AssignAccessKeys(QMenuBar* bar, const QSet<QChar>& reserved)
{
    if (!bar) return;
    const QList<QAction*> actions = bar->actions();
    AssignLevel(actions, reserved);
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

// What a control is known by from pass to pass: the widget itself, or for a tab its page (the
// index of a tab may change, its page does not).
QObject* IdentityOf(const Control& c)
{
    if (c.tab >= 0) return static_cast<QTabWidget*>(c.widget)->widget(c.tab);
    return c.widget;
}

// The tab widget whose page w is, or null.
QTabWidget* TabsOfPage(QWidget* w)
{
    QWidget* stack = w->parentWidget();
    if (!qobject_cast<QStackedWidget*>(stack)) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(w) >= 0 ? tabs : nullptr;
}

// The tab page holding w (w itself counts), or the window when w is on no tab page.
QWidget* ScopeOf(QWidget* w, QWidget* window)
{
    for (QWidget* p = w; p && p != window; p = p->parentWidget()) {
        if (TabsOfPage(p)) return p;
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

// Whether w stands in a part of the window hidden as a whole (a page the program does not show):
// a hidden widget around it that is not a tab page. A tab page is hidden while another tab is
// current or while its tab is out of the row, and a control hidden itself may be shown any
// moment: those keep their places among the window's keys.
bool InHiddenPart(QWidget* w, QWidget* window)
{
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        if (p->isHidden() && ScopeOf(p, window) != p) return true;
    }
    return false;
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
        if (w->window() != window || InHiddenPart(w, window)) continue;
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

// Whether the user can bring the control into view: neither it nor anything around it is hidden,
// except a tab page whose tab is shown (another tab is current; choosing its tab shows it). A tab
// taken out of its tab row, its page and everything on that page cannot be.
bool Showable(const Control& c, QWidget* window)
{
    if (c.tab >= 0 && !static_cast<QTabWidget*>(c.widget)->isTabVisible(c.tab)) return false;
    for (QWidget* p = c.widget; p && p != window; p = p->parentWidget()) {
        if (QTabWidget* tabs = TabsOfPage(p)) {
            if (!tabs->isTabVisible(tabs->indexOf(p))) return false;
        } else if (p->isHidden()) {
            return false;
        }
    }
    return true;
}

// The order in which the controls choose their keys where the letters run short: what the user
// can bring into view before what is hidden; of either the push buttons first (the window's
// commands), then the tabs (which Ctrl+Tab reaches as well), then the rest (check boxes, radio
// buttons, labels: the Tab key and the arrows reach them).
constexpr int kFirstHiddenRank = 3;
constexpr int kRanks = 6;

int RankOf(const Control& c, QWidget* window)
{
    const int kind = qobject_cast<QPushButton*>(c.widget) ? 0 : c.tab >= 0 ? 1 : 2;
    return (Showable(c, window) ? 0 : kFirstHiddenRank) + kind;
}

// The caption's letters and digits that can be keys, folded, each once, in the order shown.
QList<QChar> KeyLetters(const QString& caption)
{
    QList<QChar> out;
    const QString bare = Unmarked(caption);
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == QLatin1Char('&')) {
            ++i;   // an escaped "&&"
            continue;
        }
        if (CanBeKey(bare[i]) && !out.contains(Folded(bare[i]))) out.push_back(Folded(bare[i]));
    }
    return out;
}

// The caption with the key marked: at the caption's own mark when that marks the key, else at the
// key's first place; without a key (or one the caption lacks) the caption unmarked.
QString MarkedWith(const QString& caption, QChar key)
{
    if (!key.isNull() && AccessKey(caption) == key) {
        const qsizetype at = MarkedPosition(caption);
        return Unmarked(caption.left(at - 1)) + QLatin1Char('&') + Unmarked(caption.mid(at));
    }
    const QString bare = Unmarked(caption);
    if (key.isNull()) return bare;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        if (bare[i] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (CanBeKey(bare[i]) && Folded(bare[i]) == key) return bare.left(i) + QLatin1Char('&') + bare.mid(i);
    }
    return bare;
}

// What the window's keys remember from pass to pass: a QObject child of the window, so it ends
// with the window.
class KeyBook : public QObject {
public:
    explicit KeyBook(QObject* window) : QObject(window) { setObjectName(QStringLiteral("AccessKeyBook")); }

    struct Entry {
        QPointer<QObject> control;   // the control's identity (IdentityOf); null once it is gone
        QPointer<QWidget> scope;     // the scope it was last seen in
        QChar key;                   // its key now, or none
        QList<QChar> held;           // once settled: every key it held, the latest (its key now) last
        QString written;             // the caption as the keys last left it
        QChar own;                   // the key the program itself marked in the caption, or none
    };
    QHash<const QObject*, Entry> entries;
    QSet<QChar> menuHeld;   // once settled: every top-level key the menu bar held
    bool settled = false;
};

KeyBook* BookOf(QWidget* window, bool create)
{
    for (QObject* child : window->children()) {
        if (auto* book = dynamic_cast<KeyBook*>(child)) return book;
    }
    return create ? new KeyBook(window) : nullptr;
}

// The scopes that can be reached together with a scope: itself, those around it and those inside
// it.
bool ReachedTogether(QWidget* a, QWidget* b, QWidget* window)
{
    if (a == b) return true;
    for (QWidget* p = a; p != window;) {
        p = OuterScope(p, window);
        if (p == b) return true;
    }
    for (QWidget* p = b; p != window;) {
        p = OuterScope(p, window);
        if (p == a) return true;
    }
    return false;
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
    KeyBook* book = BookOf(window, true);
    for (auto it = book->entries.begin(); it != book->entries.end();) {
        // A control that is gone gives its keys up; a page that is gone leaves no scope.
        if (!it->control || !it->scope) {
            it = book->entries.erase(it);
        } else {
            ++it;
        }
    }
    QSet<QChar> blocked = reserved;
    blocked.unite(MenuBarKeys(window));
    if (book->settled) {
        book->menuHeld.unite(MenuBarKeys(window));
        blocked.unite(book->menuHeld);
    }

    // The controls, the scopes from the outside in and in each in tab order; where the letters run
    // short they choose by rank (RankOf), in this order within a rank.
    struct Item {
        Control control;
        QWidget* scope;
        int rank;
        KeyBook::Entry* entry;
    };
    const Scopes s = CollectScopes(window);
    QList<Item> items;
    QSet<const QObject*> present;
    for (QWidget* scope : s.order) {
        for (const Control& c : s.controls.value(scope)) {
            QObject* id = IdentityOf(c);
            KeyBook::Entry& e = book->entries[id];
            e.control = id;
            e.scope = scope;
            // A caption other than the keys left it is the program's: a key it marks is its own.
            const QString caption = CaptionOf(c);
            if (caption != e.written) e.own = AccessKey(caption);
            present.insert(id);
            items.push_back(Item{c, scope, RankOf(c, window), nullptr});
        }
    }
    if (!book->settled) {
        // Before the keys are settled nobody has seen them: they are handed out afresh for what
        // the window holds now, whatever an earlier pass gave while it was being built.
        for (auto it = book->entries.begin(); it != book->entries.end();) {
            if (!present.contains(it.key())) {
                it = book->entries.erase(it);
            } else {
                it->key = QChar();
                ++it;
            }
        }
    }
    // Every entry is in the book now: the places of the entries stay as they are from here on.
    for (Item& item : items) item.entry = &book->entries[IdentityOf(item.control)];

    // The keys of the others that can be reached together with one: their keys now, and once
    // settled every key they held. Controls not captioned now (and so not among the items) keep
    // theirs as well.
    auto takenAround = [&](const KeyBook::Entry* self, QWidget* scope) {
        QSet<QChar> taken = blocked;
        for (auto it = book->entries.cbegin(); it != book->entries.cend(); ++it) {
            const KeyBook::Entry& other = it.value();
            if (&other == self || !ReachedTogether(scope, other.scope, window)) continue;
            if (!other.key.isNull()) taken.insert(other.key);
            if (book->settled) taken.unite(QSet<QChar>(other.held.begin(), other.held.end()));
        }
        return taken;
    };

    // A key is kept while its letter is still in the caption (and no reserved key or the menu
    // bar's has come to take it).
    QList<const Item*> keeping;
    for (Item& item : items) {
        KeyBook::Entry& e = *item.entry;
        if (e.key.isNull()) continue;
        bool keep = !blocked.contains(e.key) && KeyLetters(CaptionOf(item.control)).contains(e.key);
        // Two controls never share a key, even one that came to stand beside another.
        for (const Item* other : keeping) {
            if (keep && other->entry->key == e.key && ReachedTogether(item.scope, other->scope, window)) keep = false;
        }
        if (keep) {
            keeping.push_back(&item);
        } else {
            e.key = QChar();
        }
    }
    // Every control without a key takes one. What each wants, in order: its own former key that
    // its caption has again (the latest first), the caption's own marked key, the caption's
    // letters as they come; of these only what no control around it holds or held.
    auto wantedBy = [&](const Item& item) {
        const KeyBook::Entry& e = *item.entry;
        const QString caption = CaptionOf(item.control);
        const QList<QChar> letters = KeyLetters(caption);
        QList<QChar> wanted;
        if (book->settled) {
            for (auto it = e.held.crbegin(); it != e.held.crend(); ++it)
                if (letters.contains(*it)) wanted.push_back(*it);
        }
        if (!e.own.isNull() && letters.contains(e.own)) wanted.push_back(e.own);
        wanted.append(letters);
        const QSet<QChar> taken = takenAround(&e, item.scope);
        QList<QChar> free;
        for (QChar k : wanted)
            if (!taken.contains(k) && !free.contains(k)) free.push_back(k);
        return free;
    };
    // The controls of a scope holding no other scope, together with those of the scopes around
    // it, are all reached together: there the keys are a matching of controls to letters. It is
    // made as large as the letters allow (a control that could take only a letter another took
    // first moves that one to another of its letters where it can), the controls choosing rank by
    // rank, and in a rank the outer scopes first: a control of a later rank may move one of an
    // earlier rank given a key in this pass to another of its letters, but never leaves it without.
    QSet<QWidget*> around;   // scopes that hold another scope
    for (QWidget* scope : s.order) {
        for (QWidget* p = scope; p != window;) {
            p = OuterScope(p, window);
            around.insert(p);
        }
    }
    QSet<const Item*> fresh;   // the controls given a key in this pass
    for (int rank = 0; rank < kRanks; ++rank) {
        for (QWidget* leaf : s.order) {
            if (around.contains(leaf)) continue;
            // Those given a key before, rank by rank, then those of this rank still without one.
            QList<Item*> chain;
            for (int earlier = 0; earlier < rank; ++earlier) {
                for (Item& item : items) {
                    if (item.rank == earlier && fresh.contains(&item) && ReachedTogether(item.scope, leaf, window))
                        chain.push_back(&item);
                }
            }
            const qsizetype movable = chain.size();
            for (Item& item : items) {
                if (item.rank == rank && item.entry->key.isNull() && ReachedTogether(item.scope, leaf, window))
                    chain.push_back(&item);
            }
            if (chain.size() == movable) continue;
            for (qsizetype i = 0; i < movable; ++i) chain[i]->entry->key = QChar();
            QList<QList<QChar>> wants;
            for (const Item* item : chain) wants.push_back(wantedBy(*item));
            QHash<QChar, qsizetype> holder;   // letter -> the control of the chain given it
            // Places control i: on a free letter it wants, else on one whose holder can move on.
            std::function<bool(qsizetype, QSet<QChar>&)> place = [&](qsizetype i, QSet<QChar>& tried) {
                for (QChar k : wants[i]) {
                    if (holder.contains(k) || tried.contains(k)) continue;
                    holder.insert(k, i);
                    return true;
                }
                for (QChar k : wants[i]) {
                    // A control keeps the key its caption marks itself (Alt+1 for a tab "Button_&1").
                    if (tried.contains(k) || chain[holder.value(k)]->entry->own == k) continue;
                    tried.insert(k);
                    if (place(holder.value(k), tried)) {
                        holder.insert(k, i);
                        return true;
                    }
                }
                return false;
            };
            for (qsizetype i = 0; i < chain.size(); ++i) {
                QSet<QChar> tried;
                place(i, tried);
            }
            for (auto it = holder.cbegin(); it != holder.cend(); ++it) {
                chain[it.value()]->entry->key = it.key();
                fresh.insert(chain[it.value()]);
            }
        }
    }
    if (book->settled) {
        for (const Item* item : fresh) {
            // The latest key last: the one it comes back to first.
            KeyBook::Entry& e = *item->entry;
            e.held.removeAll(e.key);
            e.held.push_back(e.key);
        }
    }
    // A control the user cannot bring into view keeps its key unshown: nothing reaches it, and it
    // shows the key once it is shown.
    for (const Item& item : items) {
        const QChar shown = item.rank < kFirstHiddenRank ? item.entry->key : QChar();
        SetCaption(item.control, MarkedWith(CaptionOf(item.control), shown));
        item.entry->written = CaptionOf(item.control);
    }
}

void RefreshWindowAccessKeys(QWidget* window)
{
    if (window && BookOf(window, false)) AssignWindowAccessKeys(window);
}

void SettleWindowAccessKeys(QWidget* window)
{
    if (!window) return;
    KeyBook* book = BookOf(window, true);
    if (book->settled) return;
    book->settled = true;
    for (KeyBook::Entry& e : book->entries) {
        e.held.clear();
        if (!e.key.isNull()) e.held.push_back(e.key);
    }
    book->menuHeld = MenuBarKeys(window);
}

void AssignMainWindowAccessKeys(QWidget* window)
{
    if (!window) return;
    QSet<QChar> controls;
    if (const KeyBook* book = BookOf(window, false); book && book->settled) {
        // The menu bar is reached from every scope: it keeps apart from every control's key.
        for (const KeyBook::Entry& e : book->entries)
            if (e.control && !e.key.isNull()) controls.insert(e.key);
    }
    for (QMenuBar* bar : window->findChildren<QMenuBar*>()) {
        if (bar->window() == window) AssignAccessKeys(bar, controls);
    }
    AssignWindowAccessKeys(window);
}

QList<QList<KeyedControl>> WindowKeyReach(QWidget* window)
{
    QList<QList<KeyedControl>> out;
    if (!window) return out;
    const Scopes s = CollectScopes(window);
    const KeyBook* book = BookOf(window, false);
    QHash<QWidget*, QList<KeyedControl>> reach;
    for (QWidget* scope : s.order) {
        QList<KeyedControl> controls = scope == window ? QList<KeyedControl>() : reach.value(OuterScope(scope, window));
        for (const Control& c : s.controls.value(scope)) {
            const QString caption = CaptionOf(c);
            QChar key = AccessKey(caption);
            if (book) {
                const auto it = book->entries.constFind(IdentityOf(c));
                if (it != book->entries.cend()) key = it->key;
            }
            controls.push_back(KeyedControl{c.widget, c.tab, caption, Showable(c, window), key});
        }
        reach.insert(scope, controls);
        out.push_back(controls);
    }
    return out;
}

QList<QStringList> WindowKeyScopes(QWidget* window)
{
    QList<QStringList> out;
    for (const QList<KeyedControl>& scope : WindowKeyReach(window)) {
        QStringList captions;
        for (const KeyedControl& c : scope) captions.push_back(c.caption);
        out.push_back(captions);
    }
    return out;
}

}  // namespace accesskeys
