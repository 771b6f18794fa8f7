// libFuzzer target for the ini reader: any bytes load, read and write back without fault, a
// written key reads back as written, and a document changed in memory reads as the file it
// writes reads. The input is the file; its last bytes also choose a few changes.
// sources: services/IniFile.cpp platform/AnsiText.cpp platform/RegularFile.cpp
#include "services/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Both documents give the same sections, keys and values.
void Same(const IniFile& a, const IniFile& b)
{
    if (a.ReadSections() != b.ReadSections()) std::abort();
    for (const auto& section : a.ReadSections()) {
        if (a.ReadSection(section) != b.ReadSection(section)) std::abort();
        for (const auto& key : a.ReadSection(section)) {
            if (a.ReadString(section, key, "\x01") != b.ReadString(section, key, "\x01")) std::abort();
        }
    }
    if (a.ReadSection("") != b.ReadSection("")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    ini.LoadFromBytes(bytes);
    for (const auto& section : ini.ReadSections()) {
        for (const auto& key : ini.ReadSection(section)) {
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
        }
    }

    // Changes named by the input's last 24 bytes: six of four bytes each (operation, section,
    // key, value), the names taken from short pieces of the input.
    const auto piece = [&](unsigned char at) {
        if (bytes.empty()) return std::string();
        const size_t from = at % bytes.size();
        return bytes.substr(from, at % 5);
    };
    for (size_t op = 0; op < 6 && size >= 24; ++op) {
        const unsigned char* c = data + size - 24 + op * 4;
        const std::string section = c[0] & 1 ? piece(c[1]) : std::string("S") + static_cast<char>('0' + c[1] % 3);
        const std::string key = c[0] & 2 ? piece(c[2]) : std::string("k") + static_cast<char>('0' + c[2] % 3);
        switch (c[0] >> 5) {
        case 0:
            ini.DeleteKey(section, key);
            break;
        case 1:
            ini.EraseSection(section);
            break;
        case 2:
        {
            ini.WriteExactString(section, key, piece(c[3]));
            std::string expected = piece(c[3]);
            for (char& ch : expected) {
                if (ch == '\r' || ch == '\n') ch = ' ';
            }
            // Plain names find the value again exactly.
            if ((c[0] & 3) == 0 && ini.ReadString(section, key, "\x01") != expected) std::abort();
            break;
        }
        default:
            ini.WriteString(section, key, piece(c[3]));
            break;
        }
        IniFile reread;
        reread.LoadFromBytes(ini.ToBytes());
        // Unless the written bytes read differently (they form a byte-order mark at the start,
        // or make a file UTF-8 as a whole), the changed document reads as its file.
        const std::string file = ini.ToBytes();
        if (reread.IsUtf8() == ini.IsUtf8() && file.compare(0, 3, "\xEF\xBB\xBF") != 0) Same(ini, reread);
    }

    ini.WriteString("Fuzz Section", "Key", "value");
    if (ini.ReadString("fuzz section", "KEY", "") != "value") std::abort();
    IniFile again;
    again.LoadFromBytes(ini.ToBytes());
    if (again.ReadString("Fuzz Section", "Key", "") != "value") std::abort();
    return 0;
}
