#include "helpers/trusted_values.h"

#include <glob.h>

#include <algorithm>

#include "helpers/trust.h"

namespace korvelan {

namespace {

// The command search path when none is set, as the shell's own.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
// Where the C library reads a time zone named by TZ without a full path.
constexpr const char* kZoneFolder = "/usr/share/zoneinfo";
// What a helper may expand in a path into other paths: R globs, bash expands variables and commands.
constexpr const char* kExpanded = "*?[$`";

}  // namespace

std::string visible(std::string text) {
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
  return text;
}

std::vector<std::string> entriesOf(const std::string& list) {
  std::vector<std::string> entries;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t colon = std::min(list.find(':', at), list.size());
    entries.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  return entries;
}

std::string resolved(const std::string& entry, const std::string& home, const std::string& privateFolder) {
  std::string path = entry;
  if (path.starts_with("~")) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string user = path.substr(1, slash - 1);
    const std::optional<Account> account = user.empty() ? std::nullopt : lookUpAccount(user);
    const std::string userHome = user.empty() ? home : account ? account->home : "";
    if (!userHome.empty()) path = userHome + path.substr(slash);
  }
  if (!path.empty() && path.front() == '/') return path;
  if (privateFolder.empty()) return path.empty() ? "." : path;
  return path.empty() ? privateFolder : privateFolder + "/" + path;
}

namespace {

// The full path with "." and ".." reduced by text, as Python, Ghostscript and fontconfig reduce them
// before they open it (".." above "/" stays at "/").
std::string reducedByText(const std::string& path) {
  std::vector<std::string> kept;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, slash - at);
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!name.empty() && name != ".") {
      kept.push_back(name);
    }
    at = slash + 1;
  }
  std::string reduced;
  for (const std::string& name : kept) reduced += "/" + name;
  return reduced.empty() ? "/" : reduced;
}

// Why a helper may not take what `path` (a full path) names, R's "%" specifiers in it standing for any
// name: every folder they may stand for is checked, level by level, and the folder before them.
std::string placeFault(std::string path, bool rSpecifiers) {
  if (rSpecifiers)
    for (std::size_t percent = path.find('%'); percent != std::string::npos && percent + 1 < path.size();
         percent = path.find('%', percent + 1))
      path.replace(percent, 2, "*");
  const std::size_t star = path.find('*');
  if (star == std::string::npos) return whyNotTrustedSource(path);
  const std::size_t slash = path.rfind('/', star);
  if (std::string fault = whyNotTrustedSource(path.substr(0, std::max<std::size_t>(slash, 1))); !fault.empty())
    return fault;
  for (std::size_t end = path.find('/', star);; end = path.find('/', end + 1)) {
    glob_t found{};
    std::string fault;
    if (glob(path.substr(0, end).c_str(), 0, nullptr, &found) == 0)
      for (std::size_t i = 0; i < found.gl_pathc && fault.empty(); ++i) fault = whyNotTrustedSource(found.gl_pathv[i]);
    globfree(&found);
    if (!fault.empty() || end == std::string::npos) return fault;
  }
}

}  // namespace

std::string pathFault(const std::string& path, bool rSpecifiers) {
  if (std::string fault = placeFault(path, rSpecifiers); !fault.empty()) return fault;
  const std::string reduced = reducedByText(path);
  return reduced == path ? "" : placeFault(reduced, rSpecifiers);
}

namespace {

// The entry of one of R's variables with "%U" as R expands it: the user library below the helpers'
// home, its platform and version standing for any ("%%" is a "%" of the path).
std::string rExpanded(const std::string& entry, const std::string& home) {
  std::string expanded;
  for (std::size_t at = 0; at < entry.size(); ++at) {
    if (entry[at] == '%' && at + 1 < entry.size() && entry[at + 1] == 'U') {
      expanded += home + "/R/%p-library/%v";
      ++at;
    } else if (entry[at] == '%' && at + 1 < entry.size() && entry[at + 1] == '%') {
      expanded += "%%";
      ++at;
    } else {
      expanded += entry[at];
    }
  }
  return expanded;
}

// Why the helper may not take what `entry` names, as it resolves it, or "".
std::string entryFault(const HelperVariable& variable, const std::string& entry, const std::string& home,
                       const std::string& privateFolder) {
  switch (variable.kind) {
    case HelperVariableKind::SearchPath:
    case HelperVariableKind::LoaderPath:
      if (entry.empty()) return "an empty entry names the working folder";
      if (entry.front() != '/') return "a relative entry is looked up from the working folder";
      break;
    case HelperVariableKind::Locale:
      if (entry.find('/') == std::string::npos) return "";  // a name, not a folder
      break;
    case HelperVariableKind::LocaleList:
      return "";  // the whole value is weighed (trustedVariable)
    case HelperVariableKind::TimeZone: {
      const std::string zone = entry.starts_with(":") ? entry.substr(1) : entry;
      if (zone.empty()) return "";
      return pathFault(zone.front() == '/' ? zone : std::string(kZoneFolder) + "/" + zone, false);
    }
    case HelperVariableKind::Name:
      return "";
    case HelperVariableKind::Home:
    case HelperVariableKind::List:
    case HelperVariableKind::Single:
      break;
  }
  if (entry.find_first_of(kExpanded) != std::string::npos)
    return "it holds *, ?, [, $ or `, which a helper may expand into other paths";
  if (!variable.rSpecifiers) return pathFault(resolved(entry, home, privateFolder), false);
  if (entry.find('\\') != std::string::npos)
    return "it holds \\, which R reads as an escape, so that it may name another path";
  if (entry == "%S") return "";  // R's own site library, part of the R that runs
  if (entry.find("%S") != std::string::npos)
    return "R expands %S to its own site library: only %S alone is taken";
  return pathFault(resolved(rExpanded(entry, home), home, privateFolder), true);
}

}  // namespace

bool isList(HelperVariableKind kind) {
  return kind == HelperVariableKind::SearchPath || kind == HelperVariableKind::LoaderPath ||
         kind == HelperVariableKind::List;
}

TrustedVariable trustedVariable(const HelperVariable& variable, const std::optional<std::string>& value,
                                const std::string& home, const std::string& privateFolder) {
  TrustedVariable result;
  if (!value) {
    if (variable.kind == HelperVariableKind::SearchPath) result.value = kDefaultSearchPath;
    if (!result.value) return result;
  } else {
    result.value = value;
  }
  if (variable.kind == HelperVariableKind::LocaleList) {
    // gettext looks each name up as a folder below its own: a "/" leads it elsewhere.
    if (result.value->find('/') != std::string::npos) {
      result.dropped = "gettext reads it as paths below its locale folder, and \"/\" leads out of that";
      result.value = std::nullopt;
    }
    return result;
  }
  if (!isList(variable.kind)) {
    result.dropped = entryFault(variable, *result.value, home, privateFolder);
    if (!result.dropped.empty()) {
      result.dropped = visible(result.dropped);
      result.value = variable.kind == HelperVariableKind::Home && !privateFolder.empty()
                         ? std::optional<std::string>(privateFolder)
                         : std::nullopt;
    }
    return result;
  }
  std::string kept;
  bool any = false;
  for (const std::string& entry : entriesOf(*result.value)) {
    const std::string fault = entryFault(variable, entry, home, privateFolder);
    if (fault.empty()) {
      kept += (any ? ":" : "") + entry;
      any = true;
    } else {
      result.dropped += (result.dropped.empty() ? "" : "; ") +
                        (entry.empty() ? std::string("\"\"") : visible(entry)) + " (" + visible(fault) + ")";
      result.leftOut.emplace_back(entry, visible(fault));
    }
  }
  if (any)
    result.value = kept;
  else if (variable.kind == HelperVariableKind::SearchPath)
    result.value = "/dev/null";  // an empty one would mean the working folder
  else
    result.value = std::nullopt;  // an empty one may mean "none" (PHP's scan folder): the helper's own default
  return result;
}

}  // namespace korvelan
