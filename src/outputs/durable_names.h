// How a whole file gets its name in a folder: its data on the disk first, then a rename that never
// replaces anything, then the folder's entry on the disk, the way git and database engines publish
// their files. So after a power cut or a node crash a name stands for the whole file or for nothing,
// never for one empty or cut short.
#pragma once

#include <cstdint>
#include <string>

namespace korvelan {

// Opens `name` in the folder open as `folder`, checks that it is a plain file of that identity (errno
// EEXIST when it is not) and writes its data through to the disk; false with errno set when it cannot
// (a disk that failed the write, say). A file system that cannot sync (EINVAL) passes.
bool syncedOwnFile(int folder, const std::string& name, std::uint64_t device, std::uint64_t inode);

// Renames `from` onto `to` in the folder open as `folder`, never over anything: false with errno set
// (EEXIST when `to` is taken). A file system without an exclusive rename takes a hard link and the
// removal of `from`; one without either (FUSE mounts of object stores) takes a plain rename after a
// look that `to` is free, but only in a folder nobody else may write to, where nobody could take the
// name between the look and the rename. The error stream says so once per run.
bool renameOntoFreeName(int folder, const std::string& from, const std::string& to);

// True when the system's answer to renameat2 with RENAME_NOREPLACE means the file system has no such
// rename (not that the name is taken or the file gone).
bool noExclusiveRename(int error);

// Writes the data of every file of the file system that holds the folder open as `folder` through to
// the disk, in one call: for a batch of files (a run's logos) that get their names together after
// it. False with errno set when it failed.
bool syncBatch(int folder);

// Writes the folder's entries through to the disk (after a rename in it). A folder open only as a path
// is opened for it; one that cannot be read is left.
void syncFolder(int folder);

}  // namespace korvelan
