// Where a kept shift lies in the scans' order, as a Place (bounded_selection.h): what breaks ties of
// equal keys in every selection, and all a held alignment keeps of its shift, besides its score,
// until it becomes a record.
//
// Major: the direction (backward after forward) above the pair's ordinal. Minor: the region (motif B
// listed first after motif A listed first), then the shift, and below them, where no two places
// differ, the winning orientation pair.
#pragma once

#include <cstdint>

#include "scan/bounded_selection.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {

constexpr int kBackwardBit = 63;  // of major
constexpr int kBFirstBit = 34;    // of minor; the shift takes the 32 bits below it
constexpr int kShiftBit = 2;      // of minor; the orientation pair takes the 2 bits below it
constexpr std::uint64_t kOrientationMask = 3;

inline Place placeOf(bool backward, std::uint64_t ordinal, const KeptShift& k) {
  const std::uint64_t bFirst = (k.code & kBFirst) != 0 ? 1 : 0;
  return Place{(backward ? std::uint64_t{1} << kBackwardBit : 0) | ordinal,
               (bFirst << kBFirstBit) | (std::uint64_t{k.shift} << kShiftBit) | (k.code & kOrientationMask)};
}

// The kept shift at `place`, with its score.
inline KeptShift keptAt(const Place& place, double score) {
  const bool bFirst = ((place.minor >> kBFirstBit) & 1) != 0;
  return KeptShift{score, static_cast<std::uint32_t>(place.minor >> kShiftBit),
                   static_cast<std::uint8_t>((place.minor & kOrientationMask) | (bFirst ? kBFirst : 0))};
}

inline bool backwardAt(const Place& place) {
  return (place.major >> kBackwardBit) != 0;
}

}  // namespace korvelan::scanning
