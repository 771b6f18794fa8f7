// Keys in the programs' text boxes. An Alt chord belongs to the access keys and the menus, never to
// the text: on X11 a key pressed with Alt carries its character, which a Qt text box would type
// where no access key or menu shortcut took the chord (Alt+4, Alt+Q adding "4q" to a command that
// goes to a printer). And a memo whose text goes to a printer takes no tabs: Tab and Shift+Tab move
// on (the memo's tabChangesFocus), and no tab character comes from the Tab key held with Ctrl or
// Alt either. Ctrl+Tab goes through the tabs a tab widget shows, as the access keys do.
#pragma once

namespace accesskeys {

// Installs, once for the application, the filter that keeps those keys out of every text box of
// the program's windows (line edits, memos, spin boxes, combo boxes): a key pressed with Alt that
// would type its character types nothing, while access keys and menu shortcuts work as before
// (they take the chord before the text box sees it) and AltGr's characters, which X11 reports
// without the Alt modifier, still type. In a memo that takes no tabs, Tab with Ctrl types
// nothing and goes on to the widgets around the memo, as anywhere else. Ctrl+Tab and
// Ctrl+Shift+Tab in a tab widget show the next and the previous tab in its row, never a tab taken
// out of it (a page the window does not offer). Installing again does nothing; the filter goes
// with the application.
void InstallTextBoxKeys();

// Whether the filter is installed on the current application.
bool TextBoxKeysInstalled();

}  // namespace accesskeys
