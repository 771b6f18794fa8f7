// libFuzzer target for the ini reader: any bytes load, read and write back without fault, and a
// written key reads back as written.
// sources: shell/IniFile.cpp platform/AnsiText.cpp
#include "shell/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IniFile ini;
    ini.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& section : ini.ReadSections()) {
        for (const auto& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
        }
    }
    ini.WriteString("Fuzz Section", "Key", "value");
    if (ini.ReadString("fuzz section", "KEY", "") != "value") std::abort();
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    if (again.ReadString("Fuzz Section", "Key", "") != "value") std::abort();
    return 0;
}
