// Loading the custom command buttons from "Customize.ini" into the diagnostics page, and editing
// them. The main window's LoadCustomButtons and mi_CustomizeClick forward here.
#pragma once

#include "pages/diagnostics/FrmCustomize.h"

#include <QString>
#include <optional>
#include <string>

class QWidget;
class TMedrixFrame;

// The editor's texts from the checked language (the [Common] OK and Cancel, the [Medrix]
// Lbl_BtnNo, Lbl_Text and Lbl_Cmd).
struct CustomizeEditorTexts {
    std::string Ok = "OK";
    std::string Cancel = "Cancel";
    std::string Lbl_BtnNo = "The Number of Buttons";
    std::string Lbl_Text = "Text";
    std::string Lbl_Cmd = "Command";
};

struct CustomizeOptions {
    // The folder that holds "Customize.ini"; empty means the folder of the program's executable.
    std::string programFolder;
    // Owner of the editor (the main window).
    QWidget* parent = nullptr;
    // The editor's caption: the caption of the Customize menu item.
    QString caption = QStringLiteral("Customize");
    // The checked language's texts; without them the designed texts stay.
    std::optional<CustomizeEditorTexts> texts;
    CustomizeMetrics metrics = MedrixCustomizeMetrics();
};

// The path of "Customize.ini" in the given folder (the program's folder when empty).
std::string CustomizeIniPath(const std::string& programFolder);

// Loads "Customize.ini" into the page; with editFlag 1 it then runs the editor, writes the file
// when the editor closes with OK, and loads again (after Cancel too).
void LoadCustomButtons(TMedrixFrame& page, int editFlag, const CustomizeOptions& options);
// The Customize menu command: LoadCustomButtons with editing.
void mi_CustomizeClick(TMedrixFrame& page, const CustomizeOptions& options);
