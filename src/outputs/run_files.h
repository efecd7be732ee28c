// What a run has in the result folder while it is not finished, so that however it ends it leaves
// nothing half-made: the hidden files it has made and not yet put under their names, the folders it
// made (removed only when empty), and its lock, the hidden file that claims its job identifier.
//
// The table lives in fixed memory and its removal needs none, so the interrupt handler and the
// out-of-memory exit may call it as well as the main thread. Everything is removed by its identity
// (device and inode), so a file someone else has put under one of the names meanwhile stays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvelan {

// A hidden file of the run at `path` (its hidden name), or, with `folder`, a folder the run made.
void noteRunFile(const std::string& path, std::uint64_t device, std::uint64_t inode, bool folder = false);
// The file at `path` is no longer hidden (put under its name) or was removed by the run itself.
void forgetRunFile(const std::string& path);

// The lock of the job identifier `jobId` in the result folder: "." + jobId + ".korvelan-lock". While
// the run lives it holds the file's lock (flock); a lock file whose lock can be taken is an ended run's.
std::string runLockName(const std::string& jobId);

// Claims the job identifier `jobId` in the result folder `folderPath`: its lock file is made, locked,
// and kept only when no other name of the identifier (any name beginning with it or with "." and it,
// hidden ones included) stands in the folder. Taken: the number is someone's. Unclaimable: the folder
// cannot take a file (missing, not writable); the run then meets that at its first report.
enum class JobClaim { Claimed, Taken, Unclaimable };
JobClaim claimJob(const std::string& folderPath, const std::string& jobId);

// Which job numbers (index 0 to 9999) have a name in the folder, hidden or not (`J_<date>_<n>_...` or
// `.J_<date>_<n>_...` for the date prefix "J_<date>_"): one reading of the folder for the drawing of a
// free number. All false when the folder cannot be read.
std::vector<bool> jobNumbersInUse(const std::string& folderPath, const std::string& datePrefix);

// Removes from the result folder what this user's ended runs left there: for each lock file of this
// user's whose lock can be taken, the hidden files of its identifier (this user's plain files whose
// names begin with "." and the identifier and end with ".part", and the same in its image folder),
// then the lock. Never another user's file, never a live run's. Returns how many runs were cleared.
int removeEndedRunLeftovers(const std::string& folderPath);

// The making of a hidden file and its noting in the table, as one step for an ending: while a thread is
// inside one, the file may exist and not yet be known. Held around both.
class RunFileMaking {
 public:
  RunFileMaking();
  ~RunFileMaking();
  RunFileMaking(const RunFileMaking&) = delete;
  RunFileMaking& operator=(const RunFileMaking&) = delete;
};
// For the interrupt handler, before it removes the run's files: from now on no thread begins a making
// (one that tries waits for the process to end); true once no other thread is inside one (it waits a
// second at most); false when the calling thread itself is, and the ending set by setDeferredEnding
// then runs as that making ends.
bool runFilesSettled();
void setDeferredEnding(void (*ending)());

// The run ends without finishing: every hidden file it still has goes, then the folders it made when
// they are empty, then its lock. Needs no memory; safe in a signal handler.
void removeUnfinishedRunFiles();
// The run has finished: its lock goes (after everything was put under its name) and the table is
// emptied.
void releaseRunLock();

}  // namespace korvelan
