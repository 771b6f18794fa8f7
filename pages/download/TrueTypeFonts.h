// The installed TrueType fonts as fontconfig knows them, and the start-up check of the maker's
// font file in the user's font folder.
#pragma once

#include <string>
#include <vector>

struct InstalledTrueType {
    std::string name;     // family, style unless regular, and " (TrueType)"
    std::string family;
    std::string style;
    std::string file;     // the file's base name
    std::string path;     // the file's full path
    long long size = -1;  // bytes; -1 when the file cannot be read
};

// $XDG_DATA_HOME/fonts, else ~/.local/share/fonts.
std::string UserFontFolder();
// The user's and the system's font folders.
std::vector<std::string> TrueTypeFontFolders();
// The fonts fontconfig lists whose file has the extension ".ttf" or ".ttc" (any case) and lies
// in one of the folders; one entry per name, sorted by name without regard to case. Of fonts
// with the same name, the one in the earliest of the folders is listed, then the first by path.
std::vector<InstalledTrueType> ListTrueTypeFonts(const std::vector<std::string>& folders);
// Whether fontconfig lists the file (the program's own additions included).
bool FontconfigListsFile(const std::string& path);
// When fileName (compared without regard to case) lies in the folder and fontconfig does not list
// it, adds it to the running program's fonts; gives whether it was added. Nothing waits.
bool BringUserFontUpToDate(const std::string& folder, const std::string& fileName = "RALVO.TTF");
