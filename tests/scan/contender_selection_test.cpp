// The alignments held for a motif before its best score and longest overlap are known: whatever they
// turn out to be, the exact keys of the held alignments select what the keys of every offered
// alignment select, ties in key included, in whatever order and from however many threads the
// alignments are offered.
#include "scan/contender_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

namespace korvelan::scanning {
namespace {

// The key of an alignment against a motif's maxima, as the key step computes it.
double keyOf(const Contender& c, std::int32_t longest, double best) {
  return (static_cast<double>(std::abs(c.overlap - longest)) + std::abs(c.score - best)) * 0.5;
}

// Offer numbers (kept in `a`) of the selection made from `alignments` with exact keys.
std::vector<std::uint32_t> selected(const Contender* begin, const Contender* end, std::int32_t longest,
                                    double best, int limit) {
  std::vector<Candidate<std::uint32_t>> keyed;
  for (const Contender* c = begin; c != end; ++c)
    keyed.push_back({keyOf(*c, longest, best), c->place, c->partner, c->a});
  std::vector<std::uint32_t> numbers;
  for (const auto& c : pickBest(std::move(keyed), limit)) numbers.push_back(c.payload);
  return numbers;
}

// Scores from a few bases, most a few units in the last place apart: once (L - n) is added to the
// score's shortfall, such near-ties round to one key or not, depending on L and B.
double nearTieScore(std::mt19937_64& random) {
  const double base = 0.5 + 0.0625 * static_cast<double>(random() % 6);
  return base + 0x1p-53 * static_cast<double>(random() % 3 == 0 ? 0 : random() % 9);
}

TEST(ContenderSelection, HeldAlignmentsSelectAsEveryOfferedOneDoesForAnyMaxima) {
  std::mt19937_64 random(11);
  int compared = 0, overflowed = 0;
  for (int round = 0; round < 3000; ++round) {
    const int partners = 1 + static_cast<int>(random() % 12);
    const int count = 1 + static_cast<int>(random() % 70);
    const int limit = 1 + static_cast<int>(random() % 5);
    std::vector<Contender> offers;
    std::int32_t longest = 0;
    double best = 0.0;
    for (int i = 0; i < count; ++i) {
      Contender c;
      c.overlap = 4 + static_cast<std::int32_t>(random() % 4);
      c.score = nearTieScore(random);
      c.place = Place{random() % 4, static_cast<std::uint64_t>(i)};
      c.partner = static_cast<std::int64_t>(random() % static_cast<unsigned>(partners));
      c.a = static_cast<std::uint32_t>(i);
      offers.push_back(c);
      // Exact repeats of an offer at a later place: equal keys, whatever the maxima.
      if (random() % 5 == 0) {
        c.place.minor += 1000;
        c.a += 1000;
        offers.push_back(c);
      }
      longest = std::max(longest, c.overlap);
      best = std::max(best, c.score);
    }
    std::shuffle(offers.begin(), offers.end(), random);
    const int spare = static_cast<int>(random() % 5);
    ContenderSelections held(1, limit, spare);
    for (const Contender& c : offers) held.offer(0, c);
    // The same offers from a team of threads at once, as the scan's threads make them.
    ContenderSelections shared(1, limit, spare);
    const auto size = static_cast<std::int64_t>(offers.size());
#pragma omp parallel for num_threads(4)
    for (std::int64_t i = 0; i < size; ++i) shared.offer(0, offers[static_cast<std::size_t>(i)]);
    if (held.overflowed(0) || shared.overflowed(0)) {
      ++overflowed;
      continue;
    }
    // Maxima that some alignments of other partners could have raised further.
    for (int trial = 0; trial < 6; ++trial) {
      const std::int32_t L = longest + static_cast<std::int32_t>(random() % 3);
      const double B = std::min(1.0, best + 0x1p-53 * static_cast<double>(random() % 4));
      const std::vector<std::uint32_t> want =
          selected(offers.data(), offers.data() + offers.size(), L, B, limit);
      ASSERT_EQ(selected(held.begin(0), held.end(0), L, B, limit), want)
          << "round " << round << ", L " << L << ", B " << B;
      ASSERT_EQ(selected(shared.begin(0), shared.end(0), L, B, limit), want)
          << "round " << round << ", shared";
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
  EXPECT_GT(overflowed, 0);  // little room and many near-ties: the key step scans such motifs again
}

TEST(ContenderSelection, CertainlyBeforeIsAStrictOrder) {
  // Scores equal, units in the last place, kNearTie and more apart, at two overlaps and three places:
  // no alignment comes before itself, and every chain z before y before x gives z before x.
  std::vector<Contender> all;
  for (const double step :
       {0.0, 0x1p-53, 0x1p-52, kNearTie - 0x1p-53, kNearTie, kNearTie + 0x1p-53, 2 * kNearTie, 0.125})
    for (const double score : {0.75 + step, 0.75 - step})
      for (const std::int32_t overlap : {8, 9})
        for (const std::uint64_t place : {0, 1, 2})
          all.push_back(Contender{score, Place{place % 2, place}, 0, 0, 0, overlap, false});
  for (const Contender& x : all) {
    EXPECT_FALSE(certainlyBefore(x, x));
    for (const Contender& y : all) {
      if (!certainlyBefore(y, x)) continue;
      for (const Contender& z : all) {
        if (!certainlyBefore(z, y)) continue;
        ASSERT_TRUE(certainlyBefore(z, x)) << z.score << " " << y.score << " " << x.score;
      }
    }
  }
}

TEST(ContenderSelection, RoomStaysBoundedUnderExactTiesAndIsMarkedFullUnderNearTies) {
  // A hundred partners whose alignments are equal in overlap and score: the earliest places win every
  // tie, so the later ones go and the room (2 x 3) never fills.
  ContenderSelections exact(1, 3, 0);
  for (int p = 0; p < 100; ++p)
    for (std::uint64_t direction : {0, 1})
      exact.offer(0, Contender{0.75, Place{direction, static_cast<std::uint64_t>(p)}, p,
                               static_cast<std::uint32_t>(p), 0, 8, false});
  EXPECT_FALSE(exact.overflowed(0));
  EXPECT_EQ(selected(exact.begin(0), exact.end(0), 9, 0.875, 3), (std::vector<std::uint32_t>{0, 1, 2}));
  std::vector<std::int64_t> partners;
  for (const Contender* c = exact.begin(0); c != exact.end(0); ++c) partners.push_back(c->partner);
  std::sort(partners.begin(), partners.end());
  EXPECT_LE(partners.size(), 6u);
  EXPECT_EQ(std::vector<std::int64_t>(partners.begin(), partners.begin() + 3),
            (std::vector<std::int64_t>{0, 1, 2}));

  // Scores one unit in the last place apart, each later one higher: any of them may rank first once
  // rounded, so all are kept until the room is full.
  ContenderSelections near(2, 3, 0);
  for (int p = 0; p < 100; ++p)
    near.offer(1, Contender{0.75 + 0x1p-53 * p, Place{0, static_cast<std::uint64_t>(p)}, p, 0, 0, 8, false});
  EXPECT_TRUE(near.overflowed(1));
  EXPECT_FALSE(near.overflowed(0));

  // A longer overlap ranks first whatever the scores: the shorter ones of other partners go.
  ContenderSelections longer(1, 1, 0);
  longer.offer(0, Contender{0.5, Place{0, 5}, 7, 0, 0, 9, false});
  for (int p = 0; p < 10; ++p)
    longer.offer(0, Contender{1.0, Place{0, static_cast<std::uint64_t>(p)}, p, 0, 0, 8, false});
  ASSERT_EQ(longer.end(0) - longer.begin(0), 1);
  EXPECT_EQ(longer.begin(0)->partner, 7);
}

}  // namespace
}  // namespace korvelan::scanning
