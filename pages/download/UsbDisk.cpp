#include "pages/download/UsbDisk.h"

#include "pages/download/DownloadList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

const char* const kLabelDirCreateOrder[10] = {"LBL", "IMG", "FNT", "ASIAFONT", "TTF",
                                              "TTABLE", "DBF", "FW", "TEXT", "SER"};
const char* const kLabelDirEmptyOrder[10] = {"LBL", "IMG", "FNT", "ASIAFONT", "TTF",
                                             "TTABLE", "DBF", "TEXT", "FW", "SER"};

namespace {

QString Local(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }
std::string Bytes8(const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

struct RootFolder {
    const char* root;
    const char* sub;
    const char* ext;
};
constexpr RootFolder kRootFolders[8] = {{"Label", "LBL", ".LBL"},       {"Graphic", "IMG", ".IMG"},
                                        {"Soft Font", "FNT", ".FNT"},   {"Asian Font", "ASIAFONT", ".AFNT"},
                                        {"True Type Font", "TTF", ".TTF"}, {"TTF Table", "TTABLE", ".TTF_TABLE"},
                                        {"DBF", "DBF", ".DBF"},         {"Text", "TEXT", ".TXT"}};

}  // namespace

const char* DriveSubFolderOf(int root) { return root >= 0 && root < 8 ? kRootFolders[root].sub : nullptr; }
const char* DriveExtensionOf(int root) { return root >= 0 && root < 8 ? kRootFolders[root].ext : nullptr; }

int RootPositionOf(const std::string& rootText)
{
    for (int i = 0; i < 8; ++i)
        if (rootText == kRootFolders[i].root) return i;
    if (rootText == "Memory") return 8;
    return -1;
}

std::string LabelDirOf(const std::string& driveRoot)
{
    if (driveRoot.empty()) return std::string();
    std::string root = driveRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") return "/LABELDIR";
    return root + "/LABELDIR";
}

std::string DriveTargetPath(const std::string& base, const std::string& type, const std::string& name)
{
    if (base.empty()) return std::string();
    static const struct {
        const char* type;
        int root;
    } kTypes[] = {{downloadtype::Lbl, 0}, {downloadtype::Img, 1}, {downloadtype::Dbf, 6},
                  {downloadtype::Csv, 6}, {downloadtype::Fnt, 2}, {downloadtype::Asian, 3},
                  {downloadtype::Ttf, 4}, {downloadtype::TtfTable, 5}, {downloadtype::Txt, 7}};
    for (const auto& t : kTypes)
        if (type == t.type) return base + "/" + kRootFolders[t.root].sub + "/" + name + kRootFolders[t.root].ext;
    return std::string();
}

std::string AutoFileCopyPath(const std::string& base) { return base + "/TEXT/AutoFileCopy.TXT"; }


bool FolderExists(const std::string& path) { return !path.empty() && QFileInfo(Local(path)).isDir(); }

bool FileExistsAt(const std::string& path)
{
    if (path.empty()) return false;
    const QFileInfo info(Local(path));
    return info.exists() && !info.isDir();
}

bool EnsureFolder(const std::string& path)
{
    if (path.empty()) return false;
    if (FolderExists(path)) return true;
    QDir().mkpath(Local(path));
    return FolderExists(path);
}

bool CreateLabelDirTree(const std::string& base)
{
    if (base.empty()) return false;
    bool all = true;
    for (const char* sub : kLabelDirCreateOrder) all = EnsureFolder(base + "/" + sub) && all;
    return all && FolderExists(base);
}

void EmptyFolder(const std::string& path)
{
    if (!FolderExists(path)) return;
    QDir dir(Local(path));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QFile::remove(info.absoluteFilePath());
}

std::vector<std::string> DriveFolderNames(const std::string& path)
{
    std::vector<std::string> names;
    if (!FolderExists(path)) return names;
    QDir dir(Local(path));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                   QDir::Name))
        names.push_back(Bytes8(info.completeBaseName()));
    return names;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason)
{
    QSaveFile file(Local(path));
    if (!file.open(QIODevice::WriteOnly)) {
        if (reason) *reason = "Cannot create " + path + ": " + Bytes8(file.errorString());
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        if (reason) *reason = "Cannot write " + path + ": " + Bytes8(file.errorString());
        return false;
    }
    return true;
}
