// Medrix, the diagnostics program.
#include "shell/FrmMain.h"
#include "shell/WinMain.h"

int main(int argc, char** argv)
{
    // The lambda builds a TMainForm from the ProgramVariant it receives; WinMain's return value
    // becomes the exit status.
    return WinMain(argc, argv, MedrixVariant(), [](const ProgramVariant& v) { return new TMainForm(v); });
}
