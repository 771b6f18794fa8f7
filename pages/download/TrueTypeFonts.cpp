/*
 * Lists installed TrueType faces through fontconfig and registers one user font file with the
 * running program. FontList wraps a single fontconfig query over every known font with its file,
 * family and style. ListTrueTypeFonts filters that query by extension and folder and names and
 * dedups the faces, while FontconfigListsFile scans it for an exact path. BringUserFontUpToDate
 * relies on that scan to add a file only while fontconfig does not list it yet.
 */
#include "pages/download/TrueTypeFonts.h"

#include "platform/AnsiText.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <map>
#include <memory>
#include <sys/stat.h>

namespace {

std::string Get(FcPattern* p, const char* object)
{
    FcChar8* value = nullptr;
    // A missing property gives an empty string, which ListTrueTypeFonts treats as no family.
    if (FcPatternGetString(p, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

struct FontList {
    FcFontSet* set = nullptr;
    FontList()
    {
        FcPattern* pattern = FcPatternCreate();
        // The empty pattern matches every font, so the query returns all fonts with just these
        // three properties; the set may be null, which each loop checks, and it is destroyed with
        // the object.
        FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_STYLE, static_cast<char*>(nullptr));
        set = FcFontList(nullptr, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    ~FontList()
    {
        if (set) FcFontSetDestroy(set);
    }
    FontList(const FontList&) = delete;
    FontList& operator=(const FontList&) = delete;
};

bool InFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty()) return false;
    std::string f = folder;
    // The added slash keeps "/usr/share/fonts" from matching "/usr/share/fonts2/a.ttf"; an empty
    // folder matches nothing.
    if (f.back() != '/') f += '/';
    return path.compare(0, f.size(), f) == 0;
}

std::string Extension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder, so "a.d/font" has no extension; the result
    // keeps its dot and is upper-cased, ".ttf" giving ".TTF".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return UpperAnsi(path.substr(dot));
}

}  // namespace

std::string UserFontFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // An empty XDG_DATA_HOME counts as unset; with HOME unset too the result is
    // "/.local/share/fonts".
    if (data && *data) return std::string(data) + "/fonts";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/fonts";
}

std::vector<std::string> TrueTypeFontFolders()
{
    // The order is the priority ListTrueTypeFonts gives among duplicate names: the user's folders
    // come before the system's.
    std::vector<std::string> folders{UserFontFolder()};
    if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.fonts");
    folders.push_back("/usr/share/fonts");
    folders.push_back("/usr/local/share/fonts");
    return folders;
}

std::vector<InstalledTrueType> ListTrueTypeFonts(const std::vector<std::string>& folders)
{
    // Of fonts with the same name, the one in the earliest folder is listed (the user's before
    // the system's), then the first by path: fontconfig's own order changes from run to run.
    struct Listed {
        InstalledTrueType font;
        size_t folder;
    };
    std::map<std::string, Listed> byName;
    FontList list;
    for (int i = 0; list.set && i < list.set->nfont; ++i) {
        FcPattern* p = list.set->fonts[i];
        InstalledTrueType font;
        font.path = Get(p, FC_FILE);
        const std::string ext = Extension(font.path);
        if (ext != ".TTF" && ext != ".TTC") continue;
        const auto in =
            std::find_if(folders.begin(), folders.end(), [&](const std::string& f) { return InFolder(font.path, f); });
        if (in == folders.end()) continue;
        const size_t folder = static_cast<size_t>(in - folders.begin());
        font.family = Get(p, FC_FAMILY);
        font.style = Get(p, FC_STYLE);
        if (font.family.empty()) continue;
        font.name = font.family;
        // Family "Foo" with style "Bold" gives "Foo Bold (TrueType)"; with style "Regular" it
        // gives just "Foo (TrueType)".
        if (!font.style.empty() && font.style != "Regular") font.name += " " + font.style;
        font.name += " (TrueType)";
        font.file = font.path.substr(font.path.find_last_of('/') + 1);
        const auto known = byName.find(font.name);
        // The face already kept wins when its folder index is lower, or equal with a path sorting
        // no later; stat runs only for a face that is kept.
        if (known != byName.end() && (known->second.folder < folder ||
                                      (known->second.folder == folder && known->second.font.path <= font.path)))
            continue;
        struct stat st {};
        if (stat(font.path.c_str(), &st) == 0) font.size = static_cast<long long>(st.st_size);
        byName[font.name] = Listed{font, folder};
    }
    std::vector<InstalledTrueType> fonts;
    for (auto& entry : byName) fonts.push_back(entry.second.font);
    // The map already orders by exact name, so the stable upper-cased sort keeps that order among
    // names that differ only in case.
    std::stable_sort(fonts.begin(), fonts.end(), [](const InstalledTrueType& a, const InstalledTrueType& b) {
        return UpperAnsi(a.name) < UpperAnsi(b.name);
    });
    return fonts;
}

bool FontconfigListsFile(const std::string& path)
{
    FontList list;
    // Paths are compared as exact strings, and each call runs a fresh full query.
    for (int i = 0; list.set && i < list.set->nfont; ++i)
        if (Get(list.set->fonts[i], FC_FILE) == path) return true;
    return false;
}

bool BringUserFontUpToDate(const std::string& folder, const std::string& fileName)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    std::string found;
    while (dirent* entry = readdir(dir)) {
        // The first entry whose upper-cased name matches is taken, in whatever order readdir
        // returns entries.
        if (UpperAnsi(entry->d_name) == UpperAnsi(fileName)) {
            found = folder + "/" + entry->d_name;
            break;
        }
    }
    closedir(dir);
    // False, with nothing added, when the folder cannot be opened, no entry matches, or fontconfig
    // already lists the file.
    if (found.empty() || FontconfigListsFile(found)) return false;
    return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(found.c_str())) == FcTrue;
}
