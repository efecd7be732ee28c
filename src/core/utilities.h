// Validators, text cleaners, number and clock formatting, and paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvelan {

// Character-class tests on dialogue answers and file tokens (bytes compared exactly).
bool checkNumeric(std::string text);       // digits and '.' only; the empty text passes
bool checkDouble(std::string text);        // digits and exactly one '.'
bool checkNumThreads(std::string text);    // digits only, at least one of them not 0
bool checkIUPAC(std::string text);         // A B C D G H K M N R S T V W Y and '-'; empty passes
bool checkNucleotide(std::string text);    // A C G T and '-'; empty passes
bool checkSpace(std::string text);         // no blank (tabs allowed); empty passes
// No control character (bytes 0 to 31 and 127; a tab only where allowed): an answer holding one is
// refused, since a NUL would cut the path the system sees short of what was typed.
bool checkPrintable(std::string text, bool tabAllowed);

// True when the path exists and is a directory (not a device, socket or other file type); a path
// holding a NUL is never one.
bool isValidPath(std::string path);

// Cleans a line in place: trailing and leading blanks go, inner runs of n blanks become ceil(n/2).
void removeSpaces(std::string& text);

// A double as a default-formatted stream writes it (six significant digits).
std::string numberToString(double value);
// The value numberToString's text of `value` reads back as; numberToString gives that text again.
double sixDigitValue(double value);
// Base-10 digits from the start of the text (stops at the first non-digit), saturating at the
// 32-bit maximum instead of wrapping; no digit gives 0.
std::int32_t leadingInteger(const std::string& text);

std::string getCurrDateTime();        // local time as "%m-%d-%Y %X", for report footers
std::string getCurrDateTimeFormat();  // local time as "%Y-%m-%d_%H-%M-%S", for the job identifier
std::string getCurrentDirectory();    // working directory, or empty when it cannot be read
// A relative path as a full one, against the working directory; as it is when it is full already or
// the working directory cannot be read.
std::string fromWorkingDirectory(const std::string& path);

// The tool root of a run: the input folder less its last seven characters (all of it when shorter),
// ending in "/" unless empty. The output folder is root + "result/"; the logo program lies under it too.
std::string toolRoot(const std::string& inputFolder);

// A path split at its last slash: the folder, with that slash ("" when there is none), and the name.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts splitPath(const std::string& path);

}  // namespace korvelan
