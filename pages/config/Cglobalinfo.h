// Recipe files (".rcp") and the settings profile ("<executable path>.ini"): one full settings
// record in an ini file with the sections "Main", "PrinterConfig" and "PrinterIO".
#pragma once

#include "pages/config/SettingsRecord.h"

#include <string>

class IniFile;

// The executable's path with its extension replaced by ".ini" (appended when it has none).
std::string ProfilePathFor(const std::string& executablePath);

class cGlobalInfo {
public:
    // The executable's path names the settings profile; empty takes the running program's.
    explicit cGlobalInfo(const std::string& executablePath = std::string());

    const std::string& ProfilePath() const { return profilePath_; }

    // Reads a recipe (an empty path reads the profile) into the record: 1 on success, 0 when a
    // file that is not the profile lacks "APName" = "Plomet" (the record is then untouched). A
    // recipe that cannot be read (missing, no regular file, too large) gives 0 and error names it;
    // a profile that cannot be read gives the defaults.
    int LoadRecipe(const std::string& path, stDataInfo& into, std::string* error = nullptr) const;
    int LoadRecipe(const std::string& path, std::string* error = nullptr) { return LoadRecipe(path, CurrentSettings, error); }

    // Writes the record into a recipe (an empty path means the profile). The file is replaced
    // as a whole through a temporary file and is readable by its owner only; on failure the old
    // file stays and error names the file.
    bool SaveRecipe(const std::string& path, const stDataInfo& from, std::string* error = nullptr) const;
    bool SaveRecipe(const std::string& path, std::string* error = nullptr) const
    {
        return SaveRecipe(path, CurrentSettings, error);
    }

    // The "PrinterConfig" and "PrinterIO" keys, in file order. Texts are written so that they read
    // back exactly (blanks at either end included); a line break in a text becomes a blank.
    static void ReadRecipeKeys(const IniFile& ini, stDataInfo& into);
    static void WriteRecipeKeys(IniFile& ini, const stDataInfo& from);

private:
    std::string profilePath_;
};
