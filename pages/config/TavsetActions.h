// What the main window does with the configuration page: moving the settings record to and
// from the page, the port-state line of a configuration listing, and the recipe menu commands.
// The main window's members of the same names forward to these.
#pragma once

#include "pages/config/SettingsRecord.h"

#include <string>

class QWidget;
class TTavsetFrame;
class cGlobalInfo;

// The record into the page's controls (the offsets, the model and resolution fields and the date
// and time pickers are not carried).
void SettingsToConfigPage(TTavsetFrame& page, const stDataInfo& record);
inline void SettingsToConfigPage(TTavsetFrame& page) { SettingsToConfigPage(page, CurrentSettings); }
// The page's controls into the record (every field but the model, the resolution and the
// language index).
void ConfigPageToSettings(const TTavsetFrame& page, stDataInfo& record);
inline void ConfigPageToSettings(const TTavsetFrame& page) { ConfigPageToSettings(page, CurrentSettings); }

// The port-state line of a configuration listing into the page's five port-activity lists and
// the record's PortActive_ fields.
void ApplyPortState(TTavsetFrame& page, const std::string& reply, stDataInfo& record);
inline void ApplyPortState(TTavsetFrame& page, const std::string& reply)
{
    ApplyPortState(page, reply, CurrentSettings);
}

// File > Open: asks for a recipe, loads it into the record and the record into the page;
// a file in the wrong format leaves both as they were and says so.
void RecipeOpenClick(QWidget* parent, TTavsetFrame& page, cGlobalInfo& info);
// File > Save: asks for a name (".rcp" is appended when missing), copies the page into the
// record and writes the recipe; a write failure keeps the old file and names the file.
void RecipeSaveClick(QWidget* parent, TTavsetFrame& page, cGlobalInfo& info);

// The message of a recipe that is not in the recipe format.
constexpr const char* kRecipeLoadFailed = "Load Recipe Fail. Data Format of Recipe Is Wrong.";
// The file dialogs' filter.
constexpr const char* kRecipeFilter = "rcp (*.rcp)";
