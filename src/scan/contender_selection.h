// Best-match candidates held while the ranking keys are not known yet: the one scan of a family sees
// each alignment before its motif's best score B and longest overlap L are complete.
//
// Why the held alignments suffice. The key of an alignment of n positions and score s is
// (|n - L| + |s - B|) x 0.5, with L >= n and B >= s. When every kept score lies in [0.5, 1] (a cutoff
// of at least 0.5 and a cell maximum of 1) and no overlap reaches kMaxLength, for every such L and B:
//   - B - s is exact (s <= B <= 2s) and at most 0.5, so a longer overlap gives a strictly smaller key:
//     the rounded (L - n) + (B - s) stays at most L - n + 0.5, below L - n + 1;
//   - at equal overlaps a higher score gives a key no larger, one higher by more than kNearTie a
//     strictly smaller key (each rounded sum, below 2^11, errs by at most 2^-43), and equal
//     overlaps and scores give equal keys.
// So alignment y ranks before x for certain, whatever L and B turn out to be (a smaller key, or an
// equal key and an earlier place in the scans' order), when y overlaps more, or as much with a score
// higher by more than kNearTie, or as much with a score no lower and an earlier place
// (certainlyBefore). An alignment is let go only when that holds against a held alignment of its own
// partner (it is not its partner's best), or against the best held alignments of numBestMatches
// other partners (its partner, had it no better alignment, would rank after all of them).
// certainlyBefore is a strict order: no alignment comes before itself, and it is transitive, so an
// alignment let go for one that is let go in turn is certainly behind whatever let that one go. It is
// transitive because along a chain z, y, x the overlap never shrinks (where it grows, z overlaps x
// more), and at equal overlaps the difference of two scores in [0.5, 1] is exact (Sterbenz), so the
// differences add up exactly: two steps each higher by more than kNearTie, or one such and one no
// lower, make z higher than x by more than kNearTie; two steps each no lower with an earlier place
// make z no lower with an earlier place (places are ordered as pairs of integers). Every partner that
// makes a motif's list thus keeps its best alignment, and the exact keys, computed at the end on the
// held alignments alone, select what ranking every alignment would. A motif whose held alignments
// outgrow their room (near-ties within kNearTie in great number) is marked overflowed: its selection
// is made again by a scan with the keys known.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/bounded_selection.h"

namespace korvelan::scanning {

// A family with a motif of this length or longer is selected with the keys known (see above).
constexpr std::int64_t kMaxLength = 1024;
// Scores closer than this may still rank either way once the key is rounded.
constexpr double kNearTie = 0x1p-40;

// One alignment offered for a motif's list.
struct Contender {
  double score = 0.0;
  Place place;                 // in the scans' order
  std::int64_t partner = 0;    // the motif it is matched with
  std::uint32_t a = 0, b = 0;  // the pair, as indexes of the family's two lists
  std::int32_t overlap = 0;    // aligned positions
  bool top = false;            // the first held alignment of its partner in rank order
};

// Rank order: longer overlap, then higher score, then earlier place. Over the scores of one motif it
// agrees with the order of the exact keys up to near-ties.
inline bool rankedBefore(const Contender& y, const Contender& x) {
  if (y.overlap != x.overlap) return y.overlap > x.overlap;
  if (y.score != x.score) return y.score > x.score;
  return y.place < x.place;
}

// y ranks before x whatever the motif's maxima (both scores in [0.5, 1], so the difference is exact).
// A strict order (see above).
inline bool certainlyBefore(const Contender& y, const Contender& x) {
  if (y.overlap != x.overlap) return y.overlap > x.overlap;
  return y.score - x.score > kNearTie || (y.score >= x.score && y.place < x.place);
}

// An overlap below kMaxLength and a score in [0.5, 1] as one number that orders as they rank: overlap
// first, then score (the score's offset from 0.5 in its bits, at most 2^52). 0 stands for none.
constexpr std::uint64_t kScoreSteps = (std::uint64_t{1} << 52) + 1;
inline std::uint64_t rankCode(std::int32_t overlap, double score) {
  return static_cast<std::uint64_t>(overlap) * kScoreSteps +
         (std::bit_cast<std::uint64_t>(score) - std::bit_cast<std::uint64_t>(0.5));
}
inline std::int32_t overlapOfCode(std::uint64_t code) {
  return static_cast<std::int32_t>(code / kScoreSteps);
}
inline double scoreOfCode(std::uint64_t code) {
  return std::bit_cast<double>(code % kScoreSteps + std::bit_cast<std::uint64_t>(0.5));
}

// Per slot (a motif) the held contenders in rank order, at most 2 x limit + spare of them: a partner
// often keeps two, the forward and the backward alignment of one placement, whose sums differ only
// in their last bits. One selection serves every thread of a scan: a slot's floor is read without a
// lock (it only rises, and a floor once set stays valid), and an offer above it takes the slot's
// lock. The outcome does not depend on the order of the offers, so neither does it on the threads.
class ContenderSelections {
 public:
  ContenderSelections() = default;
  ContenderSelections(std::size_t slots, int limit, int spare)
      : limit_(std::max(limit, 1)),
        capacity_(2 * limit_ + std::max(spare, 0)),
        heads_(slots),
        entries_(slots * static_cast<std::size_t>(capacity_)) {}

  std::size_t slots() const { return heads_.size(); }
  bool overflowed(std::size_t slot) const { return heads_[slot].floor.load(std::memory_order_relaxed) == kFull; }
  const Contender* begin(std::size_t slot) const { return at(slot); }
  const Contender* end(std::size_t slot) const { return overflowed(slot) ? at(slot) : at(slot) + heads_[slot].count; }

  void offer(std::size_t slot, const Contender& x) {
    Head& head = heads_[slot];
    if (below(x, head.floor.load(std::memory_order_relaxed))) return;
    while (head.busy.exchange(true, std::memory_order_acquire))
      while (head.busy.load(std::memory_order_relaxed)) {
      }
    offerHeld(head, at(slot), x);
    head.busy.store(false, std::memory_order_release);
  }

 private:
  static constexpr std::uint64_t kFull = ~std::uint64_t{0};  // floor of an overflowed slot

  struct Head {
    // The rank code of the best alignment of the limit-th partner in rank order: alignments certainly
    // behind it rank after limit partners. 0 while fewer partners are held; kFull once overflowed.
    std::atomic<std::uint64_t> floor{0};
    std::atomic<bool> busy{false};  // the slot's lock
    int count = 0;                  // held contenders
  };

  Contender* at(std::size_t slot) { return entries_.data() + slot * static_cast<std::size_t>(capacity_); }
  const Contender* at(std::size_t slot) const {
    return entries_.data() + slot * static_cast<std::size_t>(capacity_);
  }

  static bool below(const Contender& x, std::uint64_t floor) {
    if (floor == kFull) return true;
    const std::int32_t overlap = overlapOfCode(floor);
    return x.overlap < overlap || (x.overlap == overlap && scoreOfCode(floor) - x.score > kNearTie);
  }

  // An offer to a slot held by this thread.
  void offerHeld(Head& head, Contender* held, Contender x) {
    if (below(x, head.floor.load(std::memory_order_relaxed))) return;
    int count = head.count;
    for (int j = 0; j < count; ++j)
      if (held[j].partner == x.partner && certainlyBefore(held[j], x)) return;
    // x displaces the alignments of its partner that it certainly ranks before.
    int kept = 0;
    for (int j = 0; j < count; ++j)
      if (held[j].partner != x.partner || !certainlyBefore(x, held[j])) held[kept++] = held[j];
    count = kept;
    if (count == capacity_) count = prune(held, count);
    if (count == capacity_) {
      head.floor.store(kFull, std::memory_order_relaxed);
      return;
    }
    int at = count;
    while (at > 0 && rankedBefore(x, held[at - 1])) held[at] = held[at - 1], --at;
    held[at] = x;
    ++count;
    markTops(held, count, x.partner);
    head.count = count;
    raiseFloor(head, held);
  }

  // The first held alignment of `partner` becomes its top, any later one not.
  static void markTops(Contender* held, int count, std::int64_t partner) {
    bool seen = false;
    for (int j = 0; j < count; ++j)
      if (held[j].partner == partner) held[j].top = !seen, seen = true;
  }

  // Raises the floor to the best alignment of the limit-th partner held, and lets go of the
  // alignments certainly behind the floor. A floor once set stays valid when the alignments that set
  // it are let go: they were scanned all the same.
  void raiseFloor(Head& head, Contender* held) const {
    std::uint64_t floor = head.floor.load(std::memory_order_relaxed);
    int tops = 0;
    for (int j = 0; j < head.count; ++j) {
      if (!held[j].top || ++tops < limit_) continue;
      floor = std::max(floor, rankCode(held[j].overlap, held[j].score));
      head.floor.store(floor, std::memory_order_relaxed);
      break;
    }
    // Rank order: everything from the first alignment below the floor on is below it.
    int end = 0;
    while (end < head.count && !below(held[end], floor)) ++end;
    head.count = end;
  }

  // Every held alignment checked against those before it in rank order; returns the count kept.
  int prune(Contender* held, int count) const {
    int kept = 0;
    for (int t = 0; t < count; ++t) {
      const Contender z = held[t];
      int others = 0;
      bool ownBetter = false;
      for (int i = 0; i < kept; ++i) {
        if (!certainlyBefore(held[i], z)) continue;
        if (held[i].partner == z.partner)
          ownBetter = true;
        else if (held[i].top)
          ++others;  // one top per partner: partners are counted once
      }
      if (!ownBetter && others < limit_) held[kept++] = z;
    }
    for (int j = 0; j < kept; ++j) {
      held[j].top = true;
      for (int i = 0; i < j; ++i)
        if (held[i].partner == held[j].partner) held[j].top = false;
    }
    return kept;
  }

  int limit_ = 1;
  int capacity_ = 1;
  std::vector<Head> heads_;
  std::vector<Contender> entries_;  // slot * capacity_ onwards: the slot's contenders, in rank order
};

}  // namespace korvelan::scanning
