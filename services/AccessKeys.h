// Access keys of the main windows' menus: every menu and menu item gets an underlined letter that
// Alt (in the menu bar) or the letter alone (in an open menu) reaches, unique among its
// neighbours. The captions' texts stay as they are: the key is marked with '&' where the caption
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
// that level, the captions in the order given; keys already unique are kept. Separators are
// skipped, and hidden actions lose their keys (a hidden menu is never opened by its key); run it
// again after showing one.
void AssignLevel(const QList<QAction*>& actions);

// The whole tree: the menu bar's level, then each menu's items, level by level.
void AssignAccessKeys(QMenuBar* bar);
void AssignAccessKeys(QMenu* menu);

// The controls of one window: every button with a caption (push button, check box, radio button),
// every tab caption and every label that names a buddy gets a key unique among the controls that
// can be reached together, taken in tab order. A tab page's controls show only with their tab, so
// each page is its own scope: unique among themselves and with everything outside the page, but a
// letter may come again on another page. The window's own menu bar's top-level keys (reached with
// Alt as well) and the reserved keys are never given. Keys already present and free are kept; the
// shown controls choose before hidden ones, which get the letters left (and keep them when shown).
// Controls of other windows (dialogs owned by this one) are left alone. Run it again after
// captions change.
void AssignWindowAccessKeys(QWidget* window, const QSet<QChar>& reserved = {});

// The captions of each scope of the window's controls as AssignWindowAccessKeys sees them: one
// list per scope, holding the captions of everything reachable together with it (the window's
// level first, then each tab page with the levels around it).
QList<QStringList> WindowKeyScopes(QWidget* window);

// The top-level keys of the window's menu bar (lower case); none without a menu bar.
QSet<QChar> MenuBarKeys(QWidget* window);

}  // namespace accesskeys
