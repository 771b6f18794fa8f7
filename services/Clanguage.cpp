/*
 * Builds the table of language slots from the header's X-macro lists and loads every .lng file
 * into LanguageList. MakeSlots turns each list entry into a LanguageSlot row (section, key,
 * built-in text). MutableText expands the same lists into a switch from slot to member, so one
 * slot number reaches the same text both ways. LoadLanguageFiles lists the files, points Ini at
 * each in turn and lets ReadLanguageFile fill one record per file by walking the slot table.
 */
#include "services/Clanguage.h"

#include "services/IniFile.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>

std::vector<LanguageInfo> LanguageList;
int LanguageCount = 0;
bool LanguageFilesFound = false;

namespace {

// Only ASCII letters are folded; other bytes, UTF-8 sequences included, must match exactly.
// Example: "common" equals "Common", but "É" and "é" differ.
bool SameTextAscii(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
               if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
               return x == y;
           });
}

// Slot 0, the language name under [Main] key Name with built-in "New", goes first. Then each
// group's entries follow in the header's order; since the lists run 1 to 158 without gaps,
// table[i].slot is i.
std::vector<LanguageSlot> MakeSlots()
{
    std::vector<LanguageSlot> table;
    table.push_back({0, "Main", "Name", "New"});
#define RALVO_SLOT(section) [&](int slot, const char* key, const char* text) { table.push_back({slot, section, key, text}); }
    auto common = RALVO_SLOT("Common");
    auto medrix = RALVO_SLOT("Medrix");
    auto tavset = RALVO_SLOT("Tavset");
    auto ferrun = RALVO_SLOT("Ferrun");
    auto novlet = RALVO_SLOT("Novlet");
#undef RALVO_SLOT
// #key turns the member name into the key string, e.g. Btn_Get becomes "Btn_Get", so file keys and
// member names always agree.
#define RALVO_ADD_COMMON(slot, key, text) common(slot, #key, text);
#define RALVO_ADD_MEDRIX(slot, key, text) medrix(slot, #key, text);
#define RALVO_ADD_TAVSET(slot, key, text) tavset(slot, #key, text);
#define RALVO_ADD_FERRUN(slot, key, text) ferrun(slot, #key, text);
#define RALVO_ADD_NOVLET(slot, key, text) novlet(slot, #key, text);
    RALVO_LANGUAGE_COMMON(RALVO_ADD_COMMON)
    RALVO_LANGUAGE_MEDRIX(RALVO_ADD_MEDRIX)
    RALVO_LANGUAGE_TAVSET(RALVO_ADD_TAVSET)
    RALVO_LANGUAGE_FERRUN(RALVO_ADD_FERRUN)
    RALVO_LANGUAGE_NOVLET(RALVO_ADD_NOVLET)
#undef RALVO_ADD_COMMON
#undef RALVO_ADD_MEDRIX
#undef RALVO_ADD_TAVSET
#undef RALVO_ADD_FERRUN
#undef RALVO_ADD_NOVLET
    return table;
}

}  // namespace

const std::vector<LanguageSlot>& LanguageSlots()
{
    // Built once on first use; C++11 makes this static's initialisation thread-safe.
    static const std::vector<LanguageSlot> table = MakeSlots();
    return table;
}

int LanguageSlotOf(const std::string& section, const std::string& key)
{
    // Linear scan over all 159 rows; the first match wins.
    for (const auto& s : LanguageSlots()) {
        if (SameTextAscii(section, s.section) && SameTextAscii(key, s.key)) return s.slot;
    }
    return -1;
}

std::string* LanguageInfo::MutableText(int slot)
{
    // Name is outside the X-macro lists, so slot 0 is handled before the switch.
    if (slot == 0) return &Name;
    switch (slot) {
#define RALVO_CASE_COMMON(slot, key, text) case slot: return &Common.key;
#define RALVO_CASE_MEDRIX(slot, key, text) case slot: return &Medrix.key;
#define RALVO_CASE_TAVSET(slot, key, text) case slot: return &Tavset.key;
#define RALVO_CASE_FERRUN(slot, key, text) case slot: return &Ferrun.key;
#define RALVO_CASE_NOVLET(slot, key, text) case slot: return &Novlet.key;
        RALVO_LANGUAGE_COMMON(RALVO_CASE_COMMON)
        RALVO_LANGUAGE_MEDRIX(RALVO_CASE_MEDRIX)
        RALVO_LANGUAGE_TAVSET(RALVO_CASE_TAVSET)
        RALVO_LANGUAGE_FERRUN(RALVO_CASE_FERRUN)
        RALVO_LANGUAGE_NOVLET(RALVO_CASE_NOVLET)
#undef RALVO_CASE_COMMON
#undef RALVO_CASE_MEDRIX
#undef RALVO_CASE_TAVSET
#undef RALVO_CASE_FERRUN
#undef RALVO_CASE_NOVLET
    default:
        // Any number not in the lists, such as -1 from LanguageSlotOf or 159, gives null.
        return nullptr;
    }
}

const std::string& LanguageInfo::Text(int slot) const
{
    static const std::string kNone;
    // MutableText only hands back an address, so casting away const changes nothing; kNone is
    // static so the returned reference stays valid.
    const std::string* text = const_cast<LanguageInfo*>(this)->MutableText(slot);
    return text ? *text : kNone;
}

QString LanguageText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int StartLanguageIndex(const std::vector<LanguageInfo>& languages)
{
    int index = 0;
    for (size_t i = 0; i < languages.size(); ++i) {
        // There is no break, so a later "English" wins: names [English, French, English] give 2.
        if (languages[i].Name == "English") index = static_cast<int>(i);
    }
    return index;
}

void cLanguage::ReadLanguageFile(LanguageInfo& info)
{
    for (const auto& s : LanguageSlots()) {
        // Without Ini each text takes its built-in value; with one, the built-in text goes to
        // ReadText as the value for a missing key.
        std::string* text = info.MutableText(s.slot);
        if (!text) continue;
        *text = Ini ? Ini->ReadText(s.section, s.key, s.builtInText) : std::string(s.builtInText);
    }
}

void cLanguage::LoadLanguageFiles(const std::string& folder)
{
    std::string dir = folder;
    if (dir.empty()) {
        // applicationDirPath needs an application object, so without one the current folder "." is
        // searched.
        dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toLocal8Bit().toStdString()
                                           : std::string(".");
    }
    std::vector<std::string> files;
    Func.ListFilesByExt(dir, kLanguageFileExt, files);
    // LanguageCount is updated (to 0) even when nothing is found, while LanguageList then keeps
    // its earlier records.
    LanguageCount = static_cast<int>(files.size());
    if (files.empty()) {
        LanguageFilesFound = false;
        return;
    }
    LanguageList.clear();
    for (const auto& path : files) {
        // A file that cannot be read (a folder or named pipe named *.lng, no permission, too
        // large) gives the built-in texts, as a file without any key would; it is never waited on.
        IniFile ini;
        ini.Load(path);
        // Ini points at a local that dies with this iteration, so it is cleared right after
        // ReadLanguageFile and never left dangling.
        Ini = &ini;
        LanguageInfo info;
        ReadLanguageFile(info);
        Ini = nullptr;
        LanguageList.push_back(info);
    }
    LanguageFilesFound = true;
}
