/*
 * Maps download types and tree-root texts to the sub-folders and extensions of the drive's
 * LABELDIR tree, and creates, lists, deletes and writes files there. Each filesystem step first
 * opens the base folder or one of its sub-folders through safefiles::OpenConfined, then acts on
 * that folder handle rather than on a joined path string. Failures are collected as reason texts,
 * and a missing sub-folder is mostly treated as empty rather than as an error. Only WriteWholeFile
 * and WriteWholeFileWith take a plain path outside the tree.
 */
#include "pages/download/UsbDisk.h"

#include "pages/download/DownloadList.h"
#include "pages/download/SafeFiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

// Both orders hold the same ten names; only FW and TEXT trade places between creating and
// emptying.
const char* const kLabelDirCreateOrder[10] = {"LBL", "IMG", "FNT", "ASIAFONT", "TTF",
                                              "TTABLE", "DBF", "FW", "TEXT", "SER"};
const char* const kLabelDirEmptyOrder[10] = {"LBL", "IMG", "FNT", "ASIAFONT", "TTF",
                                             "TTABLE", "DBF", "TEXT", "FW", "SER"};

namespace {

// Converts between this file's std::string paths, held in the local 8-bit encoding, and QString,
// so QFileInfo can split file names.
QString Local(const std::string& path) { return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())); }
std::string Bytes8(const QString& text)
{
    const QByteArray b = text.toLocal8Bit();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// One tree root: the text it is shown with, its sub-folder under LABELDIR and the extension of its
// object files.
struct RootFolder {
    const char* root;
    const char* sub;
    const char* ext;
};
// The array position is the root position used by DriveSubFolderOf, DriveExtensionOf and
// RootPositionOf, and by the root numbers in DriveTargetPath's type table.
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
    // "Memory" takes position 8, past the eight folder roots, so DriveSubFolderOf and
    // DriveExtensionOf give null for it.
    if (rootText == "Memory") return 8;
    return -1;
}

std::string LabelDirOf(const std::string& driveRoot)
{
    if (driveRoot.empty()) return std::string();
    // Trailing slashes are dropped but a lone "/" is kept: "/media/usb//" gives
    // "/media/usb/LABELDIR", and "///" shrinks to "/" and gives "/LABELDIR".
    std::string root = driveRoot;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root == "/") return "/LABELDIR";
    return root + "/LABELDIR";
}

std::string DriveTargetPath(const std::string& base, const std::string& type, const std::string& name)
{
    if (base.empty()) return std::string();
    // Dbf and Csv both land in the DBF folder with ".DBF"; a type missing from the table gives an
    // empty path.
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

DriveTarget DriveTargetOf(const std::string& type, const std::string& name)
{
    // Built on base "/", so the path always starts "//": for the label type and name "A" it is
    // "//LBL/A.LBL", whose first slash from index 2 sits at 5, giving sub "LBL" and file "A.LBL".
    const std::string path = DriveTargetPath("/", type, name);
    if (path.empty()) return DriveTarget();
    const size_t slash = path.find('/', 2);
    return DriveTarget{path.substr(2, slash - 2), path.substr(slash + 1)};
}

std::string AutoFileCopyPath(const std::string& base) { return base + "/" + kAutoFileCopySub + "/" + kAutoFileCopyName; }

bool LabelDirUsable(const std::string& base, std::string* reason)
{
    if (base.empty()) return false;
    std::string why;
    // If the base does not open, lstat decides whether anything stands at the path, so only an
    // existing entry of the wrong kind fills reason; a missing folder leaves it untouched.
    if (safefiles::OpenConfined(base, std::string(), false, &why).IsOpen()) return true;
    struct stat st {};
    if (reason && ::lstat(base.c_str(), &st) == 0) *reason = why;
    return false;
}

bool DriveEntryExists(const std::string& base, const std::string& sub, const std::string& file)
{
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, nullptr);
    return safefiles::KindOf(folder, file) != safefiles::EntryKind::Missing;
}

bool CreateLabelDirTree(const std::string& base, std::string* reason)
{
    std::string why;
    // Opening with create set makes the base folder when it is absent; if that fails, no
    // sub-folder is tried.
    const safefiles::Folder root = safefiles::OpenConfined(base, std::string(), true, &why);
    if (!root.IsOpen()) {
        if (reason) *reason = why;
        return false;
    }
    std::string problems;
    // All ten sub-folders are tried even after a failure, and each failure's reason is joined with
    // newlines into one text.
    for (const char* sub : kLabelDirCreateOrder) {
        why.clear();
        if (!safefiles::OpenSubFolder(root, sub, true, &why).IsOpen()) problems += (problems.empty() ? "" : "\n") + why;
    }
    if (!problems.empty() && reason) *reason = problems;
    return problems.empty();
}

std::vector<std::string> DriveFolderNames(const std::string& base, const std::string& sub, std::string* problem)
{
    std::vector<std::string> names;
    // Checked first so that a missing or refused base gives an empty list with no problem text.
    if (!LabelDirUsable(base, nullptr)) return names;
    std::string why;
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, &why);
    if (!folder.IsOpen()) {
        // A missing sub-folder simply holds nothing.
        if (problem && safefiles::KindOf(safefiles::OpenConfined(base, std::string(), false, nullptr), sub) !=
                           safefiles::EntryKind::Missing)
            *problem = why;
        return names;
    }
    for (const std::string& file : safefiles::RegularFileNames(folder))
        names.push_back(Bytes8(QFileInfo(Local(file)).completeBaseName()));
    return names;
}

bool DriveFileIsRegular(const std::string& base, const std::string& sub, const std::string& file)
{
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, nullptr);
    return safefiles::KindOf(folder, file) == safefiles::EntryKind::Regular;
}

bool DeleteDriveFile(const std::string& base, const std::string& sub, const std::string& file, bool missingIsFine,
                     std::string* reason)
{
    std::string why;
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, &why);
    if (!folder.IsOpen()) {
        if (reason) *reason = why;
        return false;
    }
    // DeleteRegularFile decides whether the entry is a regular file; missingIsFine turns an absent
    // file into success.
    return safefiles::DeleteRegularFile(folder, file, missingIsFine, reason);
}

void EmptyDriveFolder(const std::string& base, const std::string& sub, std::vector<std::string>* problems)
{
    std::string why;
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, &why);
    if (!folder.IsOpen()) {
        // The base is opened again only to tell a missing sub-folder, which stays silent, from one
        // that exists but was refused.
        const safefiles::Folder root = safefiles::OpenConfined(base, std::string(), false, nullptr);
        if (root.IsOpen() && safefiles::KindOf(root, sub) != safefiles::EntryKind::Missing && problems)
            problems->push_back(why);
        return;
    }
    safefiles::DeleteRegularFiles(folder, problems);
}

bool WriteDriveFile(const std::string& base, const std::string& sub, const std::string& file,
                    const std::function<bool(int fd, std::string* reason)>& fill, std::string* reason)
{
    std::string why;
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, &why);
    if (!folder.IsOpen()) {
        if (reason) *reason = why;
        return false;
    }
    return safefiles::ReplaceFile(folder, file, fill, reason);
}

bool WriteDriveFile(const std::string& base, const std::string& sub, const std::string& file,
                    const std::string& bytes, std::string* reason)
{
    std::string why;
    const safefiles::Folder folder = safefiles::OpenConfined(base, sub, false, &why);
    if (!folder.IsOpen()) {
        if (reason) *reason = why;
        return false;
    }
    return safefiles::ReplaceFile(folder, file, bytes, reason);
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason)
{
    return safefiles::ReplaceFileAtPath(path, bytes, reason);
}

bool WriteWholeFileWith(const std::string& path, const std::function<bool(int fd, std::string* reason)>& fill,
                        std::string* reason)
{
    // The folder is split off the path: "x.bin" uses ".", "/x.bin" uses "/", and "/p/Temp/x.bin"
    // uses "/p/Temp" with the file "x.bin".
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string why;
    const safefiles::Folder folder = safefiles::OpenFolder(folderPath, &why);
    if (!folder.IsOpen()) {
        // Only a folder failure gets the path prefixed here; for later failures ReplaceFile fills
        // reason itself.
        if (reason) *reason = "Cannot create " + path + ": " + why;
        return false;
    }
    return safefiles::ReplaceFile(folder, slash == std::string::npos ? path : path.substr(slash + 1), fill, reason);
}
