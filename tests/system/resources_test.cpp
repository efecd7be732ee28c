#include "system/resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace korvelan {
namespace {

const char* const kName = "KORVELAN_SAVED_VARIABLE_TEST";

// Whatever its owner did meanwhile, the variable comes back as it was: a value, an empty value (set,
// but to nothing), or no variable at all.
TEST(SavedVariable, PutsBackValueEmptyValueAndAbsence) {
  const std::optional<std::string> befores[] = {"before", "", std::nullopt};
  for (const std::optional<std::string>& before : befores) {
    SCOPED_TRACE(before.value_or("(unset)"));
    if (before)
      setenv(kName, before->c_str(), 1);
    else
      unsetenv(kName);
    for (const bool unsetMeanwhile : {false, true}) {
      {
        const SavedVariable saved(kName);
        EXPECT_EQ(saved.saved(), before);
        if (unsetMeanwhile)
          unsetenv(kName);
        else
          setenv(kName, "meanwhile", 1);
      }
      const char* after = std::getenv(kName);
      EXPECT_EQ(after != nullptr, before.has_value());
      if (after != nullptr && before) {
        EXPECT_EQ(std::string(after), *before);
      }
    }
  }
  unsetenv(kName);
}

}  // namespace
}  // namespace korvelan
