// Access keys of the windows' menus and controls: every menu, menu item and captioned control gets
// an underlined letter that Alt (in the menu bar, in a window) or the letter alone (in an open
// menu) reaches, unique among its neighbours. The captions' texts stay as they are: the key is marked with '&' where the caption
// is set, never in the stored texts (language files, built-in texts).
#pragma once

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace accesskeys {

// The caption as shown: the '&' that marks the access key left out and "&&" shown as "&".
QString PlainCaption(const QString& caption);

// The caption's access key in lower case, or a null character when it has none. Only a letter or
// a digit after a single '&' counts.
QChar AccessKey(const QString& caption);

// The caption with an access key that is not among the taken keys (lower case), which it is then
// added to: its own key when it has one that is free, otherwise its first free letter or digit.
// A caption with no free letter or digit has no key afterwards. A '&' before anything but a
// letter or digit gives no key and goes (it is not shown, as in any caption).
QString WithAccessKey(const QString& caption, QSet<QChar>* taken);

// Gives each shown action of one level (a menu bar's menus, or one menu's items) a key unique on
// that level, the captions in the order given; keys already unique are kept. The reserved keys
// (lower case) are never given. Separators are skipped, and hidden actions lose their keys (a
// hidden menu is never opened by its key); run it again after showing one.
void AssignLevel(const QList<QAction*>& actions, const QSet<QChar>& reserved = {});

// The whole tree: the menu bar's level (apart from the reserved keys), then each menu's items,
// level by level.
void AssignAccessKeys(QMenuBar* bar, const QSet<QChar>& reserved = {});
void AssignAccessKeys(QMenu* menu);

// The controls of one window: every button with a caption (push button, check box, radio button),
// every tab caption and every label that names a buddy gets a key unique among the controls that
// can be reached together. A tab page's controls show only with their tab, so each page is its
// own scope: unique among themselves and with everything outside the page, but a letter may come
// again on another page. The window's own menu bar's top-level keys (reached with Alt as well) and
// the reserved keys are never given. Controls of other windows (dialogs owned by this one) and
// those in a part of the window hidden as a whole other than a tab page (a page the program does
// not show) are left alone.
//
// Only what the user can bring into view shows a key: a control hidden itself (a console not
// open, buttons not in use yet), a tab taken out of its row and everything on its page hold their
// keys unshown, so no key reaches them or opens a page the window does not offer; once shown
// (and the keys assigned again) they show their keys. Run it again after showing or hiding one.
//
// Keys stay put. The first pass hands a key to every control the window can show, hidden ones
// included, as many as the letters allow; where they run short the controls choose by rank: what
// can be brought into view before what is hidden, and of either the push buttons (the window's
// commands), then the tabs, then the check boxes, radio buttons and labels; in a rank the scopes
// from the outside in, each in tab order. A control of a later rank never takes a letter from one
// of an earlier rank. A caption's own marked key is taken when it is free, else its first free
// letter where that leaves the others theirs. Until the keys are settled (below) each pass hands
// them out afresh for what the window holds then. Later passes (run one after captions change: a
// language switch, a caption that tells a state, a renamed button) keep each control's key as
// long as its letter is still in the caption, wherever it stands now; only a control that lost its
// letter, or one new to the window, takes another.
//
// Once the window's keys are settled (SettleWindowAccessKeys) a key belongs to the control that
// held it for the window's life, shown or not: a key a control loses is never handed to another
// control that can be reached together with it, nor is a key the menu bar held. The same Alt and
// letter thus never come to press a control other than before. The rule holds for every control
// alike: many of them change the printer at once when pressed (a reset, a factory default, Dump
// Mode, a custom button's command, Set), and none of them may inherit the key of a test. A control
// that lost its letter takes its own former key back once its caption has that letter again (the
// latest first: switching back to a language gives back its keys, but where a key taken meanwhile
// is also in the caption that one stays), else a letter no control around it ever held, else
// none: after a language switch a control whose letters all belong to others goes without a key.
// A control that no longer exists gives its keys up.
void AssignWindowAccessKeys(QWidget* window, const QSet<QChar>& reserved = {});

// The window's keys assigned again after a control was shown or hidden, where the window's keys
// have been handed out before; a window being built (none handed out yet) is left to its owner,
// who hands them out once it stands.
void RefreshWindowAccessKeys(QWidget* window);

// Ends the window's first hand-out, made while it was being built and not yet shown: from now on
// the keys its controls hold are theirs for the window's life (above), and the keys given and
// taken back before are forgotten, since nobody saw them. Later calls do nothing.
void SettleWindowAccessKeys(QWidget* window);

// A main window's keys: the menu tree, then the window's controls. Until the window's keys are
// settled the menu bar chooses first; afterwards it leaves every key a control of the window holds
// to it, so a new menu caption never takes a control's key.
void AssignMainWindowAccessKeys(QWidget* window);

// One captioned control of a window as the keys see it: a button or buddy label, or one tab of a
// tab widget.
struct KeyedControl {
    QWidget* widget = nullptr;
    int tab = -1;   // the tab's index when the widget is a QTabWidget, else -1
    QString caption;
    bool shown = false;   // the user can bring it into view (its caption shows its key)
    QChar key;            // the key it holds (lower case), shown or not; null for none
};

// The window's captioned controls, one list per scope holding everything reachable together
// with it (the window's level first, then each tab page with the levels around it). Two controls
// can be reached together exactly when some list holds both.
QList<QList<KeyedControl>> WindowKeyReach(QWidget* window);

// The same as captions only.
QList<QStringList> WindowKeyScopes(QWidget* window);

// The top-level keys of the window's menu bar (lower case); none without a menu bar.
QSet<QChar> MenuBarKeys(QWidget* window);

}  // namespace accesskeys
