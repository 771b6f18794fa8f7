// The "LABELDIR" folder tree of a USB flash drive as the download page keeps it: sub-folders per
// object kind, the object files' names and the auto-copy file. Paths are local 8-bit, with "/".
#pragma once

#include <functional>
#include <string>
#include <vector>

// The ten sub-folders in the order they are created.
extern const char* const kLabelDirCreateOrder[10];
// The ten sub-folders in the order "Delete All" empties them.
extern const char* const kLabelDirEmptyOrder[10];

// Sub-folder and object-file extension of tree roots 0 to 7; null for any other position.
const char* DriveSubFolderOf(int root);
const char* DriveExtensionOf(int root);
// The root position a tree root text stands for, or -1.
int RootPositionOf(const std::string& rootText);

// The "LABELDIR" folder on a drive root ("" when the root is empty: nothing may resolve to
// "/LABELDIR" or a relative path).
std::string LabelDirOf(const std::string& driveRoot);
// The object file an entry of the type is written to; empty for types that are not written to
// the drive ("ANY" goes to the printer).
std::string DriveTargetPath(const std::string& base, const std::string& type, const std::string& name);
// The same as a sub-folder of the base folder and a file name; both empty for types that are not
// written to the drive.
struct DriveTarget {
    std::string sub;
    std::string file;
};
DriveTarget DriveTargetOf(const std::string& type, const std::string& name);
// The auto-copy file under a base folder, and its place in the tree.
std::string AutoFileCopyPath(const std::string& base);
constexpr const char* kAutoFileCopySub = "TEXT";
constexpr const char* kAutoFileCopyName = "AutoFileCopy.TXT";

// The drive's "LABELDIR" tree. Nothing below the base folder is reached through a symbolic link
// (the base folder itself included): a link, a file or a pipe where a folder of the tree should
// be is refused, and only regular files are read, listed, written or deleted. Each refusal or
// failure comes back as a text naming the path.

// Whether the base folder is there as a folder. When something else stands in its place (a
// link, a file), reason says so; a missing base folder gives no reason.
bool LabelDirUsable(const std::string& base, std::string* reason);
// Whether the sub-folder holds an entry of that name, of any kind.
bool DriveEntryExists(const std::string& base, const std::string& sub, const std::string& file);
// Makes sure the base folder and its ten sub-folders exist; false with the reasons otherwise.
bool CreateLabelDirTree(const std::string& base, std::string* reason);
// The names without extension of the regular files of a sub-folder, sorted; none when the folder
// is missing. A sub-folder that is refused (a link in its place) gives the reason in problem.
std::vector<std::string> DriveFolderNames(const std::string& base, const std::string& sub, std::string* problem);
// Whether the sub-folder holds the file as a regular file.
bool DriveFileIsRegular(const std::string& base, const std::string& sub, const std::string& file);
// Deletes one file of a sub-folder when it is a regular file.
bool DeleteDriveFile(const std::string& base, const std::string& sub, const std::string& file, bool missingIsFine,
                     std::string* reason);
// Deletes every regular file of a sub-folder (sub-folders stay); each entry left and each failure
// adds a line to problems. A missing sub-folder has nothing to delete.
void EmptyDriveFolder(const std::string& base, const std::string& sub, std::vector<std::string>* problems);
// Replaces the file of a sub-folder whole (a new file and a rename): fill writes the content to
// the new file's descriptor.
bool WriteDriveFile(const std::string& base, const std::string& sub, const std::string& file,
                    const std::function<bool(int fd, std::string* reason)>& fill, std::string* reason);
bool WriteDriveFile(const std::string& base, const std::string& sub, const std::string& file,
                    const std::string& bytes, std::string* reason);

// Writes the bytes as the whole file of the program's "Temp" folder (a new file and a rename),
// replacing an older regular file; a link or anything else in its place, or in place of the
// folder, is refused. False with the reason on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason);
// The same with the content written by fill to the new file's descriptor.
bool WriteWholeFileWith(const std::string& path, const std::function<bool(int fd, std::string* reason)>& fill,
                        std::string* reason);
