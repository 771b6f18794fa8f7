// The "LABELDIR" folder tree of a USB flash drive as the download page keeps it: sub-folders per
// object kind, the object files' names and the auto-copy file. Paths are local 8-bit, with "/".
#pragma once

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
// The auto-copy file under a base folder.
std::string AutoFileCopyPath(const std::string& base);

bool FolderExists(const std::string& path);
bool FileExistsAt(const std::string& path);
// Creates the folder with any missing parents; false when it does not exist afterwards.
bool EnsureFolder(const std::string& path);
// Makes sure the base folder and its ten sub-folders exist; false when one is missing afterwards.
bool CreateLabelDirTree(const std::string& base);
// Deletes every file in the folder (sub-folders stay); a missing folder has nothing to delete.
void EmptyFolder(const std::string& path);
// The names without extension of the files in the folder, sorted; none when it does not exist.
std::vector<std::string> DriveFolderNames(const std::string& path);
// Writes the bytes as the whole file, replacing an older one; false with the reason on failure.
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string* reason);
