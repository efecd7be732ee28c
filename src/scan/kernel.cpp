// The scan kernel, its clones and the rows it reads.

// Every score must come out to the last bit as the scoring rule gives it, on every clone: the cells
// are added in one fixed order, and bestOfFour divides once per shift where four divisions would do,
// an argument that needs IEEE arithmetic without flush-to-zero (subnormal sums and quotients kept,
// exact division, +0 told from -0, NaN kept). -ffast-math and -Ofast break all of that, and
// -funsafe-math-optimizations links the start-up code that sets flush-to-zero for the whole process.
#if defined(__FAST_MATH__) || __FINITE_MATH_ONLY__ || defined(__ASSOCIATIVE_MATH__) || \
    defined(__RECIPROCAL_MATH__) || defined(__NO_SIGNED_ZEROS__)
#error "the scan needs IEEE arithmetic without flush-to-zero: the one-division argument at bestOfFour and bit-equal scores on every kernel rely on it; build without -ffast-math, -Ofast or -funsafe-math-optimizations"
#endif
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "scan/packed_rows.h"
#include "scan/scan_kernel.h"

namespace korvelan::scanning {
namespace detail {

void packLayout(double* out, const motifMatrix& matrix, const motifMatrix& revComp, int layout) {
  const std::size_t length = matrix.size();
  std::fill(out, out + layoutSize(length), 0.0);
  for (std::size_t r = 0; r < length; ++r) {
    for (std::size_t c = 0; c < 4; ++c) {
      // A malformed row short of four values reads as zeros rather than out of bounds.
      const double m = c < matrix[r].size() ? matrix[r][c] : 0.0;
      const double rc = r < revComp.size() && c < revComp[r].size() ? revComp[r][c] : 0.0;
      const double asA[kLanes] = {m, m, rc, rc}, asB[kLanes] = {m, rc, m, rc};
      // Row r opens block r and closes block r - 1.
      const double* lanes = layout == 0 ? asA : asB;
      std::copy(lanes, lanes + kLanes, out + (r + 1) * kBlock + c * 2 * kLanes);
      std::copy(lanes, lanes + kLanes, out + r * kBlock + c * 2 * kLanes + kLanes);
    }
  }
}

namespace {

using Clock = std::chrono::steady_clock;

// A vector of P shifts side by side, each with its four orientation pairs: P = 2 (eight lanes) on the
// AVX-512 clone, 1 on the others. Whatever the clone, every lane goes through the same operations in
// the same order; a wider clone only runs more lanes per instruction. Vectors go by reference:
// clang refuses wide vector arguments where the target lacks them.
template <int P>
struct Lanes;
template <>
struct Lanes<1> {
  typedef double V __attribute__((vector_size(32)));
  typedef std::int64_t I __attribute__((vector_size(32)));
};
template <>
struct Lanes<2> {
  typedef double V __attribute__((vector_size(64)));
  typedef std::int64_t I __attribute__((vector_size(64)));
};

template <int P>
struct Cells {
  typename Lanes<P>::V full;       // cellMax in every lane
  typename Lanes<P>::I magnitude;  // every bit but the sign: the absolute value clears it, as fabs does
};

template <class V>
[[gnu::always_inline]] inline void load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

// A vector with x in every lane.
template <class T, class E>
[[gnu::always_inline]] inline void splat(T& v, E x) {
  v = T{} + x;
}

// Four vectors of sums, one per pair (lanes: per shift of the job its four orientation pairs), as
// four vectors of one orientation pair each (lanes: per pair its shifts), so that the best of four is
// plain compares of whole vectors.
template <class V>
[[gnu::always_inline]] inline void byOrientation(V (&o)[4], const V (&x)[4]) {
  if constexpr (sizeof(V) == 4 * sizeof(double)) {
    const V t0 = __builtin_shufflevector(x[0], x[1], 0, 4, 2, 6),
            t1 = __builtin_shufflevector(x[0], x[1], 1, 5, 3, 7);
    const V t2 = __builtin_shufflevector(x[2], x[3], 0, 4, 2, 6),
            t3 = __builtin_shufflevector(x[2], x[3], 1, 5, 3, 7);
    o[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), o[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    o[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5), o[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  } else {
    const V t0 = __builtin_shufflevector(x[0], x[1], 0, 4, 8, 12, 1, 5, 9, 13);
    const V t1 = __builtin_shufflevector(x[0], x[1], 2, 6, 10, 14, 3, 7, 11, 15);
    const V t2 = __builtin_shufflevector(x[2], x[3], 0, 4, 8, 12, 1, 5, 9, 13);
    const V t3 = __builtin_shufflevector(x[2], x[3], 2, 6, 10, 14, 3, 7, 11, 15);
    o[0] = __builtin_shufflevector(t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
    o[1] = __builtin_shufflevector(t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
    o[2] = __builtin_shufflevector(t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
    o[3] = __builtin_shufflevector(t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

// A vector whose lane P x g + q holds x[q], for every g.
template <class T, class E>
[[gnu::always_inline]] inline void perPair(T& v, const E (&x)[1]) {
  splat(v, x[0]);
}
template <class T, class E>
[[gnu::always_inline]] inline void perPair(T& v, const E (&x)[2]) {
  v = T{x[0], x[1], x[0], x[1], x[0], x[1], x[0], x[1]};
}

// Takes the lanes of x where `pick` is all ones.
template <class V, class I>
[[gnu::always_inline]] inline void takeWhere(V& into, const I& pick, const V& x) {
  into = (V)(((I)x & pick) | ((I)into & ~pick));
}

// One row's four lanes of one column, in every group of lanes.
template <int P>
[[gnu::always_inline]] inline void broadcastRow(typename Lanes<P>::V& v, const double* p) {
  if constexpr (P == 1) {
    load(v, p);
  } else {
    // One load that broadcasts, where a load and a shuffle would take a port the cells need.
    // (The compiler makes a load and a shuffle of the plain code; the intrinsic needs a target here.)
    asm("vbroadcastf64x4 %1, %0" : "=v"(v) : "m"(*reinterpret_cast<const double(*)[kLanes]>(p)));
  }
}

// Adds the cells cellMax - |f - s| of one column to the sums, lane by lane.
template <int P>
[[gnu::always_inline]] inline void addCells(typename Lanes<P>::V& acc, const typename Lanes<P>::V& f,
                                            const double* s, const Cells<P>& k) {
  using V = typename Lanes<P>::V;
  using I = typename Lanes<P>::I;
  V sv;
  load(sv, s);
  const V diff = f - sv;
  acc += k.full - (V)((I)diff & k.magnitude);
}

static_assert(sizeof(KeptShift) == 16 && offsetof(KeptShift, shift) == 8 && offsetof(KeptShift, code) == 12 &&
                  std::endian::native == std::endian::little,
              "a kept shift is stored as two 64-bit words: the score's bits, then the shift and the code");

// Lane by lane the two words of a kept shift, x's then y's, one lane after the other.
template <class I>
[[gnu::always_inline]] inline void interleave(std::int64_t* out, const I& x, const I& y) {
  if constexpr (sizeof(I) == 4 * sizeof(std::int64_t)) {
    const I low = __builtin_shufflevector(x, y, 0, 4, 1, 5), high = __builtin_shufflevector(x, y, 2, 6, 3, 7);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 4, &high, sizeof high);
  } else {
    const I low = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    const I high = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(out, &low, sizeof low);
    std::memcpy(out + 8, &high, sizeof high);
  }
}

// Adds the cells of one column in the lanes of the job's first shift only (its longer one): lanes
// 0 .. 3 forward, 4 .. 7 backward (see runJobs); the other lanes keep their sums untouched.
template <int P, bool Backward>
[[gnu::always_inline]] inline void addCellsFirstShift(typename Lanes<P>::V& acc,
                                                      const typename Lanes<P>::V& f, const double* s,
                                                      const Cells<P>& k) {
  static_assert(P == 2, "only a job of two shifts has one longer shift");
  using V = typename Lanes<P>::V;
  using I = typename Lanes<P>::I;
  V sv;
  load(sv, s);
  const V diff = f - sv;
  const V sum = acc + (k.full - (V)((I)diff & k.magnitude));
  if constexpr (Backward)
    acc = __builtin_shufflevector(acc, sum, 0, 1, 2, 3, 12, 13, 14, 15);
  else
    acc = __builtin_shufflevector(sum, acc, 0, 1, 2, 3, 12, 13, 14, 15);
}

// Whether any lane of x is not 0.
template <class I>
[[gnu::always_inline]] inline bool anyLane(const I& x) {
  if constexpr (sizeof(I) == 8 * sizeof(std::int64_t)) {
    I y = x | __builtin_shufflevector(x, x, 4, 5, 6, 7, 0, 1, 2, 3);
    y |= __builtin_shufflevector(y, y, 2, 3, 0, 1, 6, 7, 4, 5);
    return (y[0] | y[1]) != 0;
  } else {
    const I y = x | __builtin_shufflevector(x, x, 2, 3, 0, 1);
    return (y[0] | y[1]) != 0;
  }
}

// Per lane the best orientation pair, Both Orig first and a later pair only where strictly better,
// of the scores sums[p] / divisor: the best score and the pair's number.
//
// One division per lane where four would do: dividing by the same positive divisor never reverses
// an order, and rounding is monotonic, so the best score is the rounded quotient of the largest sum,
// and the pairs of equal sums keep their order. Only two unequal sums may give equal quotients; then
// an earlier pair of the smaller sum wins on the scores. Their quotients are equal only when both lie
// in the rounding interval of one double y, of width at most ulp(y) <= 2^-52 |y| (normal) or 2^-1074
// (subnormal), so when the sums differ by at most 2^-52 |largest| (1 + 2^-52) + divisor x 2^-1074.
// Where some sum lies that close below the largest (within 2^-48 |largest| + 2^-1000: far more, for
// divisors below 2^70, whatever the rounding of the test itself), all four are divided as the rule
// says. A NaN sum is no larger than any other and its quotient is NaN: the same either way.
template <class V, class I, class C>
[[gnu::always_inline]] inline void bestOfFour(V& best, I& winner, const V (&sums)[4], const V& divisor,
                                              const C& k) {
  V top = sums[0];
  winner = I{};
#pragma GCC unroll 3
  for (int p = 1; p < 4; ++p) {
    const I better = sums[p] > top;
    takeWhere(top, better, sums[p]);
    takeWhere(winner, better, I{} + p);
  }
  const V tolerance = (V)((I)top & k.magnitude) * 0x1p-48 + 0x1p-1000;
  I close = I{};
#pragma GCC unroll 4
  for (int p = 0; p < 4; ++p) {
    // Close when 0 < top - sums[p] <= tolerance: a difference of +0 has no bits set. (One compare:
    // the compiler leaves the lanes of two compares joined in the template to scalar code.)
    const V gap = top - sums[p];
    close |= (gap <= tolerance) & (I)gap;
  }
  if (__builtin_expect(!anyLane(close), 1)) {
    best = top / divisor;
    return;
  }
  best = sums[0] / divisor;
  winner = I{};
#pragma GCC unroll 3
  for (int p = 1; p < 4; ++p) {
    const V score = sums[p] / divisor;
    const I better = score > best;
    takeWhere(best, better, score);
    takeWhere(winner, better, I{} + p);
  }
}

// Pairs g0 .. g0 + G - 1 of a run side by side through the region's jobs: each job is P neighbouring
// shifts j .. j + P - 1 in one vector, its shifts the same in every pair. Forward, shift i puts row k
// of F on row i + k of S, and shift j + h takes lanes 4h .. 4h + 3; backward, row Lf - 1 - k of F on
// row Ls - 1 - i - k of S, and shift j + h takes lanes 4(P - 1 - h) ..; either way the P shifts of a
// job read P neighbouring rows of S in one block. A job aligns `low` positions in all its lanes and,
// when its second shift aligns one less, one more in the lanes of its first. Per lane the cells are
// added position by position (k ascending), columns A, C, G, T, and the sum is divided by 4 x n(i),
// n(i) = min(Lf, Ls - i): exactly the order of the scoring rule, so a shift scores the same in any
// job, beside any pairs, on any clone. Then per shift the best orientation pair (Both Orig first, a
// later pair only when strictly better) is written at the pair's cursor, which moves on when the
// score reaches the cutoff (a second shift past the region's end is written there and never kept).
template <int P, int G, bool Backward>
[[gnu::always_inline]] inline void runJobs(const RegionRun& run, int g0, const Cells<P>& k, double cutoff) {
  using V = typename Lanes<P>::V;
  constexpr auto kStep = static_cast<std::int64_t>(Backward ? -kBlock : kBlock);
  const auto block = static_cast<std::int64_t>(kBlock);
  const std::int64_t Lf = run.Lf, Ls = run.Ls, end = run.end;
  const std::uint8_t listing = run.listing;
  using I = typename Lanes<P>::I;
  double* const sums = run.sums;
  V cutoffs;
  splat(cutoffs, cutoff);
  I laneOfFirst = I{}, laneShift = I{};  // per lane: all ones for a first shift of a job; its shift's offset
  for (int lane = 0; lane < 4 * P; ++lane) {
    laneShift[lane] = Backward ? P - 1 - lane % P : lane % P;
    laneOfFirst[lane] = laneShift[lane] == 0 ? -1 : 0;
  }
  KeptShift* out[G];
  const double* F[G];
  const double* S[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    out[g] = run.cursor[g0 + g];
    F[g] = run.F[g0 + g] + (Backward ? Lf - 1 : 0) * block;
    S[g] = run.S[g0 + g] + (Backward ? Ls - P : 0) * block;
  }
  for (std::int64_t j = run.first; j < end; j += P) {
    const std::int64_t top = std::min(Lf, Ls - j);
    // The second shift aligns one position less, unless past the end: then it runs along with the
    // first one, and its lanes are never read.
    const bool second = P > 1 && j + 1 < end;
    const std::int64_t low = second && Ls - j - 1 < Lf ? top - 1 : top;
    V acc[G];
    const double* f[G];
    const double* s[G];
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) acc[g] = V{}, f[g] = F[g], s[g] = S[g] + (Backward ? -j : j) * block;
    auto position = [&](auto add) __attribute__((always_inline)) {
#pragma GCC unroll 8
      for (int g = 0; g < G; ++g) {
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
          V row;
          broadcastRow<P>(row, f[g] + c * 2 * kLanes);
          add(g, row, s[g] + c * 2 * kLanes);
        }
        f[g] += kStep;
        s[g] += kStep;
      }
    };
    for (std::int64_t pos = 0; pos < low; ++pos)
      position([&](int g, const V& row, const double* at)
                   __attribute__((always_inline)) { addCells<P>(acc[g], row, at, k); });
    if constexpr (P > 1) {
      if (low < top)
        position([&](int g, const V& row, const double* at)
                     __attribute__((always_inline)) { addCellsFirstShift<P, Backward>(acc[g], row, at, k); });
    }
    // The sums wait for the epilogue below: it then runs over all the jobs at once, free of the
    // cell loops' ends, each job independent of the others.
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) std::memcpy(sums + ((j - run.first) / P * G + g) * 4 * P, &acc[g], sizeof(V));
  }
  const auto epilogueStarted = run.epilogueSeconds != nullptr ? Clock::now() : Clock::time_point{};
  for (std::int64_t j = run.first; j < end; j += P) {
    const std::int64_t top = std::min(Lf, Ls - j);
    const bool second = P > 1 && j + 1 < end;
    // Lane P x g + q holds pair g's shift of lane group q (see above); its divisor is 4 x n.
    double cells[P];  // 4 x n of the shift of lane offset q (a shift past the end: as the first)
    for (int q = 0; q < P; ++q) {
      const std::int64_t shift = j + (Backward ? P - 1 - q : q);
      cells[q] = static_cast<double>(4 * (shift < end ? std::min(Lf, Ls - shift) : top));
    }
    V divisor;
    perPair(divisor, cells);
    V x[4] = {}, o[4];
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) std::memcpy(&x[g], sums + ((j - run.first) / P * G + g) * 4 * P, sizeof(V));
    byOrientation(o, x);
    V best;
    I winner;
    bestOfFour(best, winner, o, divisor, k);
    // The kept shifts as they are stored: per lane the score, then the shift and the code above it.
    const I meta = (laneShift + j) | ((winner | listing) << 32);
    // A second shift past the end is written where the next kept shift goes, and not kept.
    const I keep = (best >= cutoffs) & (second ? I{} - 1 : laneOfFirst);
    alignas(64) std::int64_t stored[8 * P], kept[4 * P];
    interleave(stored, (I)best, meta);
    std::memcpy(kept, &keep, sizeof kept);
#pragma GCC unroll 4
    for (int g = 0; g < G; ++g) {
#pragma GCC unroll 2
      for (int h = 0; h < P; ++h) {
        const int lane = P * g + (Backward ? P - 1 - h : h);
        std::memcpy(static_cast<void*>(out[g]), stored + 2 * lane, sizeof(KeptShift));
        out[g] -= kept[lane];
      }
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) run.cursor[g0 + g] = out[g];
  if (run.epilogueSeconds != nullptr)
    *run.epilogueSeconds += std::chrono::duration<double>(Clock::now() - epilogueStarted).count();
}

// The run's pairs, G at a time; the last few in a narrower group.
template <int P, int G, bool Backward>
[[gnu::always_inline]] inline void runPairs(const RegionRun& run, int g0, const Cells<P>& k, double cutoff) {
  int g = g0;
  for (; g + G <= run.count; g += G) runJobs<P, G, Backward>(run, g, k, cutoff);
  if constexpr (G > 1) {
    if (g < run.count) runPairs<P, G - 1, Backward>(run, g, k, cutoff);
  }
}

template <int P, int G>
[[gnu::always_inline]] inline void scoreRunsWith(RegionRun* runs, int count, const ScanSettings& settings) {
  Cells<P> k;
  splat(k.full, settings.cellMax);
  splat(k.magnitude, std::numeric_limits<std::int64_t>::max());
  for (int r = 0; r < count; ++r) {
    if (runs[r].backward)
      runPairs<P, G, true>(runs[r], 0, k, settings.cutoff);
    else
      runPairs<P, G, false>(runs[r], 0, k, settings.cutoff);
  }
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void scoreAvx512(RegionRun* runs, int count,
                                                                               const ScanSettings& settings) {
  scoreRunsWith<2, 4>(runs, count, settings);
}

__attribute__((target("avx2"))) void scoreAvx2(RegionRun* runs, int count, const ScanSettings& settings) {
  scoreRunsWith<1, 4>(runs, count, settings);
}

void scorePlain(RegionRun* runs, int count, const ScanSettings& settings) {
  scoreRunsWith<1, 2>(runs, count, settings);
}

}  // namespace

void scoreRuns(RegionRun* runs, int count, const ScanSettings& settings) {
  switch (kernelInUse()) {
    case Kernel::Avx512:
      return scoreAvx512(runs, count, settings);
    case Kernel::Avx2:
      return scoreAvx2(runs, count, settings);
    default:
      return scorePlain(runs, count, settings);
  }
}

}  // namespace detail

}  // namespace korvelan::scanning
