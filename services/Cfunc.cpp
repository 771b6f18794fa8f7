#include "services/Cfunc.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <dirent.h>

namespace {

// Lets the user interface breathe while a long listing runs (user-interface thread only).
void ProcessPendingEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

}  // namespace

int cFunc::ListFilesByExt(std::string folder, std::string ext, std::vector<std::string>& list)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string wanted = LowerAnsi(ext);
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // "." and ".." and every hidden entry start with a dot.
            if (name.empty() || name[0] == '.') continue;
            const auto dot = name.rfind('.');
            const std::string entryExt = dot == std::string::npos ? std::string() : name.substr(dot);
            if (LowerAnsi(entryExt) == wanted) found.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const std::string la = LowerAnsi(a), lb = LowerAnsi(b);
        return la != lb ? la < lb : a < b;
    });
    for (const auto& name : found) {
        list.push_back(folder + name);
        ProcessPendingEvents();
    }
    return static_cast<int>(list.size());
}

int cFunc::SplitText(std::string delimiter, std::string text, std::vector<std::string>& pieces)
{
    pieces = SplitAt(delimiter, text);
    return static_cast<int>(pieces.size());
}

int cFunc::SplitAtLastDelimiter(std::string delimiter, std::string text, std::string& head, std::string& tail)
{
    head.clear();
    tail.clear();
    if (delimiter.empty()) {
        tail = text;
        return 0;
    }
    // Occurrences are taken from the front, one after the other, so overlapping delimiters
    // ("aa" in "aaa") split where a left-to-right scan finds them.
    int result = 0;
    size_t from = 0;
    for (size_t at; (at = text.find(delimiter, from)) != std::string::npos;) {
        from = at + delimiter.size();
        result = 1;
    }
    head = text.substr(0, from);
    tail = text.substr(from);
    return result;
}
