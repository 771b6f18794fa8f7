// What the build setting chooses: which of the two programs this is.
#pragma once

#include <string>

enum class ProgramKind { Medrix, Tavset };

struct ProgramVariant {
    ProgramKind kind = ProgramKind::Medrix;
    std::string word = "Medrix";        // the word the program names itself with
    int clientWidth = 784;
    int clientHeight = 472;
    // The network printer list of the diagnostics program ends with two loopback entries.
    bool loopbackPrinters = true;
    // The folder of the program's own files (language files, "PortSetting.ini", "Customize.ini",
    // the settings profile); empty: the folder of the executable.
    std::string programFolder;
};

ProgramVariant MedrixVariant();
ProgramVariant TavsetVariant();
// The variant of the running program (set by the entry).
const ProgramVariant& CurrentVariant();
void SetCurrentVariant(const ProgramVariant& variant);
