// The one way every output file of a run is created, opened and closed.
//
// Every output is a file of the run's own: it is made afresh with exclusive creation, without
// following a symbolic link, so a name that is already taken (an older file, a link planted in a
// shared result folder, one of the run's input files) is never written into. The run remembers
// what it created; a later writer of the same file reopens exactly that file and nothing that
// has been put under its name since.
//
// A file is written under a hidden name beside its own (hiddenPathOf: "." + its name + ".part") and
// put under its own name only once it is whole (finishReport, publishOutput), by a rename that never
// replaces anything. So no reader, and no run that is killed at any moment, ever finds a file cut
// short or empty under an output's name; a killed run leaves at most hidden files.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "core/report_files.h"

namespace korvelan {

enum class OpenMode { Create, Append };

// Opens the stream on a file of the run's own at `path`, wherever it lies (its hidden name until it is
// put under its own). Create makes the file (or empties the one the run made there before), under its
// hidden name while `path` is free; Append writes on at the end of the run's file (making it when there
// is none yet). A file that does not open, or a name that is taken, ends the run with the output
// failure message and status 1. Formatting state stays with the stream object.
void openReport(std::ofstream& stream, const std::string& path, OpenMode mode);

// The same for one of the run's reports, on its own stream and path; returns the stream.
std::ofstream& openReport(ReportId report, OpenMode mode);

// Opens an output file the run writes without the open test (the input listing) as Create does:
// false when it does not open, and the caller goes on without it.
bool openUnchecked(std::ofstream& stream, const std::string& path);

// Closes the stream; a stream that failed while writing or closing (disk full, file removed) ends
// the run like a file that did not open, after a line on the error stream naming the file and the
// system's reason, so a lost report never passes as a success.
void closeReport(std::ofstream& stream);

// Closes the stream as closeReport does, and puts the file, now whole, under its name (publishOutput):
// a name taken meanwhile ends the run like a file that did not open.
void finishReport(std::ofstream& stream);

// Puts the run's file at `path`, written whole, under its name: its hidden file is renamed onto the
// name, never over anything. True when the file lies there (also when it did before); false with errno
// set (EEXIST: the name was taken meanwhile, or the hidden file is no longer the run's).
bool publishOutput(const std::string& path);
// The same for `name` in the folder open as `folder` (the folder at `folderPath`). Safe to call from
// several threads at once. Each file's data reaches the disk before its name, and the folder's entry
// after; `batchSynced`: the caller has synced the data of a whole batch at once (syncBatch) and syncs
// the folder once after the batch's renames (syncFolder, outputs/durable_names.h).
bool publishOutputAt(int folder, const std::string& folderPath, const std::string& name, bool batchSynced = false);

// The hidden name beside `path` that a file of the run lies under until it is whole.
std::string hiddenPathOf(const std::string& path);
// Where the run's file at `path` lies now: hiddenPathOf(path) until it is put under its name, else
// `path`.
std::string writtenPath(const std::string& path);

// Creates the empty file of the run's own for `path` (the claim of a job identifier), under its hidden
// name while `path` is free: false, with errno set, when it cannot be made; EEXIST means one of the
// names is taken.
bool claimOutput(const std::string& path);

// Removes the file the run created for `path`, written or not, wherever it lies (writtenPath), as long
// as it is still that very file (a conversion script after use): whatever has been put under its name
// since stays.
void removeOwnOutput(const std::string& path);

// The identity (device and inode) of the file the run created at `path`; false when it made none.
bool createdIdentity(const std::string& path, std::uint64_t& device, std::uint64_t& inode);

// Makes the folder `path` for the run's files, or opens the one the run made there before, and
// returns a descriptor of it; -1 with errno set when it cannot (EEXIST when anything else stands
// there, a link or a folder of old: nothing is ever written into those). It is made no more open than
// the folder that holds it (less the umask): in a result folder nobody else may write to, nobody else
// may write to it either, and in a sticky one it is sticky too.
int openOutputFolder(const std::string& path);

// Creates `name` in the folder open as `folder` (the folder at `folderPath`) as a new file of the
// run's own, for writing, under its hidden name until publishOutputAt puts it under its own: never
// through a link, never under a name that is taken (-1, errno EEXIST). Safe to call from several
// threads at once.
int createOutputAt(int folder, const std::string& folderPath, const std::string& name);

// Removes `name` from the folder open as `folder` while it is still the file the run created there
// (under its hidden name, when it was not put under its own).
void removeOwnOutputAt(int folder, const std::string& folderPath, const std::string& name);

// Opens a file the run wrote, for reading (a page and the images the PDF step copies), wherever it
// lies (writtenPath): -1, errno EEXIST, unless what stands there is a plain file, not reached through
// a link at its name, and the very file the run created for `path`. It never blocks: a fifo put in its
// place is refused.
int openOwnForReading(const std::string& path);

// Copies what is left to read from `from` to `to`; false when a read or write failed (errno says why).
bool copyBytes(int from, int to);

}  // namespace korvelan
