// Tavset, the configuration program.
#include "shell/WinMain.h"
#include "variant/TavsetMainForm.h"

int main(int argc, char** argv)
{
    // The start-up is the same as Medrix's, except that the lambda builds the Tavset main form
    // from the variant.
    return WinMain(argc, argv, TavsetVariant(), [](const ProgramVariant& v) { return new TTavsetMainForm(v); });
}
