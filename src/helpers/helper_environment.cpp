/*
 * Builds the environment each helper program starts with from the process's inherited "NAME=value"
 * entries, then turns it into the null-terminated array execve takes. buildHelperEnvironment
 * passes each variable of kHelperVariables through trustedVariable, keeps what passes, and records
 * notes and the search folders that were left out. keepFromFailingDefaults then keeps the helpers
 * from default places that fail the rule. The converter's home variables are then moved below the
 * private folder, and setRunsOwn lays the run's own values over everything. Every step writes
 * through setVariable, so each name keeps one value and a later step overrides an earlier one.
 */
#include "helpers/helper_environment.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "helpers/helper_places.h"
#include "helpers/trust.h"
#include "helpers/trusted_values.h"

// The POSIX process environment; processEnvironment walks it up to its null entry.
extern char** environ;

namespace korvelan {

namespace {

// The notes on what the helpers' environment leaves out of `variable`, which held `value`: one for
// each entry of a list.
std::vector<std::string> notesOn(const HelperVariable& variable, const std::string& value,
                                 const TrustedVariable& trusted) {
  // A single value gets one note for the whole of it; HOME's note names the private folder as its
  // replacement.
  if (!isList(variable.kind)) {
    if (variable.kind == HelperVariableKind::Home)
      return {"Note: the helper programs get the run's private folder as HOME in place of " + visible(value) +
              " (" + trusted.dropped + ")."};
    return {"Note: the helper programs run without " + std::string(variable.name) + "=" + visible(value) +
            " (" + trusted.dropped + ")."};
  }
  const std::string what = variable.kind == HelperVariableKind::SearchPath
                               ? std::string("the command search path (PATH) of the helper programs")
                               : "the helper programs' " + std::string(variable.name);
  std::vector<std::string> notes;
  // A list gets one note per left-out entry; an empty entry is shown as "" so that the note does
  // not read blank.
  for (const auto& [entry, why] : trusted.leftOut)
    notes.push_back("Note: " + what + " leaves out " +
                    (entry.empty() ? std::string("\"\"") : visible(entry)) + " (" + why + ").");
  return notes;
}

// The value of `name` among the inherited "NAME=value" entries (the first of the name), or none.
std::optional<std::string> inheritedValue(const std::vector<std::string>& inherited, std::string_view name) {
  for (const std::string& entry : inherited)
    if (entry.size() > name.size() && entry[name.size()] == '=' && std::string_view(entry).starts_with(name))
      return entry.substr(name.size() + 1);
  return std::nullopt;
}

// Sets `name` in the environment being built, in place of a value it held.
void setVariable(HelperEnvironment& environment, const std::string& name, const std::string& value) {
  // An existing name is replaced where it stands; only a new name is appended.
  for (auto& [variable, held] : environment.variables)
    if (variable == name) {
      held = value;
      return;
    }
  environment.variables.emplace_back(name, value);
}

// The places the helpers would read by default with the variables as built so far: each that fails
// the rule is kept from them, with a note.
void keepFromFailingDefaults(HelperEnvironment& environment, const std::string& privateFolder) {
  for (const DefaultPlace& place : kDefaultPlaces) {
    // When the variable that names this place is set, the helper reads that place and not the
    // default.
    if (place.namedBy != nullptr && environment.value(place.namedBy)) continue;
    const std::string home = environment.value("HOME").value_or("");
    std::string base = place.base;
    // The movedBy variable's value replaces the base; otherwise a leading "~" expands against HOME
    // as built, so "~/x" with HOME "/home/u" gives "/home/u/x".
    if (const std::optional<std::string> moved =
            place.movedBy != nullptr ? environment.value(place.movedBy) : std::nullopt)
      base = *moved;
    else if (base.starts_with("~"))
      base = home + base.substr(1);
    const std::string fault = pathFault(resolved(base, home, privateFolder) + place.path, true);
    // An empty fault means the default place passes, and nothing changes.
    if (fault.empty()) continue;
    bool movesHome = false;
    for (const auto& [name, value] : place.instead) {
      // Unless the place replaces them, variables already set are left as they are.
      if (name == nullptr || (!place.replaces && environment.value(name))) continue;
      // An empty value means a folder below the private folder, or, without one, the variable's
      // removal.
      if (*value != '\0')
        setVariable(environment, name, value);
      else if (!privateFolder.empty())
        setVariable(environment, name, privateFolder + helperVariableRow(name).homeBelow);
      else
        std::erase_if(environment.variables,
                      [gone = name](const auto& variable) { return variable.first == gone; });
      movesHome = movesHome || std::string_view(name) == "HOME";
    }
    // One note for each failing place.
    environment.notes.push_back("Note: the helper programs do without " + std::string(place.what) +
                                (movesHome ? ", so they get the run's private folder as HOME" : "") + " (" +
                                visible(fault) + ").");
  }
}

}  // namespace

std::vector<std::string> processEnvironment() {
  std::vector<std::string> inherited;
  for (char** entry = environ; *entry != nullptr; ++entry) inherited.emplace_back(*entry);
  return inherited;
}

void setRunsOwn(HelperEnvironment& environment, const std::string& privateFolder,
                const GivenVariables& given) {
  // Given values are taken only for names in kRunSetVariables, so any other names in `given` are
  // ignored.
  for (const RunSetVariable& variable : kRunSetVariables) switch (variable.source) {
      case RunSetSource::PrivateFolder:
        if (!privateFolder.empty()) setVariable(environment, variable.name, privateFolder);
        break;
      case RunSetSource::Given:
        for (const auto& [name, value] : given)
          if (name == variable.name) setVariable(environment, name, value);
        break;
    }
}

std::optional<std::string> HelperEnvironment::value(std::string_view name) const {
  for (const auto& [variable, held] : variables)
    if (variable == name) return held;
  return std::nullopt;
}

HelperEnvironment buildHelperEnvironment(const std::vector<std::string>& inherited,
                                         const std::string& privateFolder, HelperKind kind,
                                         const GivenVariables& given) {
  HelperEnvironment environment;
  std::string home;  // the helpers' HOME, set first: "~" in the others means it
  for (const HelperVariable& variable : kHelperVariables) {
    std::optional<std::string> value = inheritedValue(inherited, variable.name);
    // Without an inherited HOME, the effective user's home from the password database is checked
    // in its place.
    if (variable.kind == HelperVariableKind::Home && !value)
      if (const std::optional<Account> account = lookUpAccount(geteuid())) value = account->home;
    // `home` holds the trusted HOME once its variable has passed, and "~" in later values resolves
    // against it.
    const TrustedVariable trusted = trustedVariable(variable, value, home, privateFolder);
    if (trusted.value) environment.variables.emplace_back(variable.name, *trusted.value);
    if (variable.kind == HelperVariableKind::Home) home = trusted.value.value_or("");
    // Only a variable that lost its value or entries produces notes.
    if (trusted.dropped.empty()) continue;
    for (std::string& note : notesOn(variable, value.value_or(""), trusted))
      environment.notes.push_back(std::move(note));
    // Kept to name the folder where a step finds a program missing.
    if (variable.kind == HelperVariableKind::SearchPath)
      for (const auto& [entry, why] : trusted.leftOut)
        if (!entry.empty() && entry.front() == '/') environment.droppedSearchFolders.emplace_back(entry, why);
  }
  // Run after the kept variables, so that defaults resolve against the HOME and move variables
  // actually kept.
  keepFromFailingDefaults(environment, privateFolder);
  // The converter's home variables go below "<private folder>/converter-home", overriding the
  // user's values and the defaults' replacements.
  if (kind == HelperKind::Converter && !privateFolder.empty())
    for (const HelperVariable& variable : kHelperVariables)
      if (variable.homeBelow != nullptr)
        setVariable(environment, variable.name, privateFolder + "/" + kConverterHome + variable.homeBelow);
  // Last, so that the run's own values win over all of the above.
  setRunsOwn(environment, privateFolder, given);
  return environment;
}

EnvironmentBlock::EnvironmentBlock(const HelperEnvironment& environment) {
  entries_.reserve(environment.variables.size());
  for (const auto& [name, value] : environment.variables) entries_.push_back(name + "=" + value);
  // Pointers are taken only once entries_ has stopped growing, since a reallocation would move
  // short strings' characters.
  for (std::string& entry : entries_) pointers_.push_back(entry.data());
  // execve reads the array up to this null pointer.
  pointers_.push_back(nullptr);
}

}  // namespace korvelan
