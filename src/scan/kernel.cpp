// The scan kernel, its clones and the rows it reads.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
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

// A vector whose lanes 4h .. 4h + 3 hold x[h], the value of its h-th group of lanes.
template <class T, class E>
[[gnu::always_inline]] inline void perGroup(T& v, const E (&x)[1]) {
  v = T{x[0], x[0], x[0], x[0]};
}
template <class T, class E>
[[gnu::always_inline]] inline void perGroup(T& v, const E (&x)[2]) {
  v = T{x[0], x[0], x[0], x[0], x[1], x[1], x[1], x[1]};
}

// One row's four lanes of one column, in every group of lanes.
template <int P>
[[gnu::always_inline]] inline void broadcastRow(typename Lanes<P>::V& v, const double* p) {
  if constexpr (P == 1) {
    load(v, p);
  } else {
    typename Lanes<1>::V row;
    load(row, p);
    v = __builtin_shufflevector(row, row, 0, 1, 2, 3, 0, 1, 2, 3);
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

// The same in the lanes where `take` is all ones; the other lanes keep their sums untouched.
template <int P>
[[gnu::always_inline]] inline void addCellsWhere(typename Lanes<P>::V& acc, const typename Lanes<P>::V& f,
                                                 const double* s, const Cells<P>& k,
                                                 const typename Lanes<P>::I& take) {
  using V = typename Lanes<P>::V;
  using I = typename Lanes<P>::I;
  V sv;
  load(sv, s);
  const V diff = f - sv;
  const V sum = acc + (k.full - (V)((I)diff & k.magnitude));
  acc = (V)(((I)sum & take) | ((I)acc & ~take));
}

// Takes the lanes of x where `pick` is all ones.
template <class V, class I>
[[gnu::always_inline]] inline void takeWhere(V& into, const I& pick, const V& x) {
  into = (V)(((I)x & pick) | ((I)into & ~pick));
}

// Lane p of each group of four lanes, in all four lanes of its group.
template <int P, int p, class V>
[[gnu::always_inline]] inline void spread(V& out, const V& v) {
  if constexpr (P == 1)
    out = __builtin_shufflevector(v, v, p, p, p, p);
  else
    out = __builtin_shufflevector(v, v, p, p, p, p, 4 + p, 4 + p, 4 + p, 4 + p);
}

// Per group of lanes (one shift, its four orientation pairs) the best pair: Both Orig first, a later
// pair only when strictly better. In the first lane of each group: the score, and the pair's number.
// Without branches: which pair wins is a coin toss for the processor.
template <int P>
[[gnu::always_inline]] inline void bestPairs(typename Lanes<P>::V& best, typename Lanes<P>::I& winner,
                                             const typename Lanes<P>::V& scores) {
  using V = typename Lanes<P>::V;
  using I = typename Lanes<P>::I;
  spread<P, 0>(best, scores);
  winner = I{};
  [&]<int... p>(std::integer_sequence<int, p...>) __attribute__((always_inline)) {
    (
        [&] {
          V pair;
          spread<P, p + 1>(pair, scores);
          const I better = pair > best;
          takeWhere(best, better, pair);
          takeWhere(winner, better, I{} + (p + 1));
        }(),
        ...);
  }
  (std::make_integer_sequence<int, 3>{});
}

typedef std::int64_t Packed __attribute__((vector_size(16)));
static_assert(sizeof(KeptShift) == 16 && offsetof(KeptShift, shift) == 8 && offsetof(KeptShift, code) == 12 &&
                  std::endian::native == std::endian::little,
              "a kept shift is written as two 64-bit words");

// A kept shift in one 16-byte store, so that reading it back as a whole never waits on pieces.
[[gnu::always_inline]] inline void writeShift(KeptShift* out, double score, std::uint32_t shift,
                                              std::uint8_t code) {
  const Packed packed = {std::bit_cast<std::int64_t>(score),
                         static_cast<std::int64_t>(shift | static_cast<std::uint64_t>(code) << 32)};
  std::memcpy(static_cast<void*>(out), &packed, sizeof packed);
}

// Moves a task's shifts that reach the cutoff to the front of its `out`, in order.
[[gnu::always_inline]] inline void keepReaching(RegionTask& task, double cutoff) {
  std::size_t kept = 0;
  for (std::int64_t i = 0; i < task.end - task.first; ++i) {
    Packed shift;
    std::memcpy(&shift, task.out + i, sizeof shift);
    std::memcpy(static_cast<void*>(task.out + kept), &shift, sizeof shift);
    kept += std::bit_cast<double>(shift[0]) >= cutoff ? 1 : 0;
  }
  task.kept = kept;
}

// A bucket of jobs: all its jobs run in one direction, align `low` positions in every lane, and align
// one more in the lanes of their longer shift when `extra`. Buckets are numbered low first, then
// extra, then the direction, so that a task set whose motifs listed first have at most `longest` rows
// fills numbers below bucketCount(longest).
struct Bucket {
  std::int64_t low;
  bool extra;
  bool backward;
};

constexpr std::size_t bucketNumber(const Bucket& bucket) {
  return static_cast<std::size_t>((bucket.low * 2 + (bucket.extra ? 1 : 0)) * 2 + (bucket.backward ? 1 : 0));
}

constexpr Bucket bucketAt(std::size_t number) {
  return Bucket{static_cast<std::int64_t>(number / 4), number / 2 % 2 == 1, number % 2 == 1};
}

constexpr std::size_t bucketCount(std::int64_t longest) {
  return bucketNumber(Bucket{longest + 1, false, false});
}

// Runs G jobs of one direction side by side in lockstep: each aligns `low` positions in all its
// lanes, then `extra` positions in the lanes of its longer shift only (under a mask), and then leaves
// each shift's best. Forward, shift j puts row k of F on row j + k of S; backward, row Lf - 1 - k of F
// on row Ls - 1 - j - k of S; either way the P shifts of a job read P neighbouring rows of S in one
// block. Per lane the cells are added position by position (k ascending), columns A, C, G, T, and the
// sum is divided by 4 x n(j), n(j) = min(Lf, Ls - j): exactly the order of the scoring rule, so a
// shift scores the same in any job, in any group, on any clone.
template <int P, int G, bool Backward>
[[gnu::always_inline]] inline void runGroup(const Job* jobs, std::int64_t low, std::int64_t extra,
                                            const Cells<P>& k) {
  using V = typename Lanes<P>::V;
  using I = typename Lanes<P>::I;
  constexpr auto kStep = static_cast<std::int64_t>(Backward ? -kBlock : kBlock);
  V acc[G];
  const double* f[G];
  const double* s[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) acc[g] = V{}, f[g] = jobs[g].f, s[g] = jobs[g].s;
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
  for (std::int64_t e = 0; e < extra; ++e)
    position([&](int g, const V& row, const double* at) __attribute__((always_inline)) {
      std::int64_t longer[P];  // the lanes of the job's longer shift
      for (int h = 0; h < P; ++h) longer[h] = jobs[g].n[h] == low + extra ? -1 : 0;
      I take;
      perGroup(take, longer);
      addCellsWhere<P>(acc[g], row, at, k, take);
    });
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) {
    const Job& job = jobs[g];
    double cells[P];
    for (int h = 0; h < P; ++h) cells[h] = static_cast<double>(4 * job.n[h]);
    V divisor, best;
    perGroup(divisor, cells);
    I winner;
    bestPairs<P>(best, winner, acc[g] / divisor);
    for (int h = 0; h < P; ++h)
      writeShift(job.dest[h], best[4 * h], job.shift[h],
                 static_cast<std::uint8_t>(winner[4 * h] | job.listing));
  }
}

// The jobs of one bucket, G at a time; the last few in a narrower group.
template <int P, int G, bool Backward>
[[gnu::always_inline]] inline void runBucket(const Job* jobs, std::size_t count, std::int64_t low,
                                             std::int64_t extra, const Cells<P>& k) {
  std::size_t i = 0;
  for (; i + G <= count; i += G) runGroup<P, G, Backward>(jobs + i, low, extra, k);
  if constexpr (G > 1) {
    if (i < count) runBucket<P, G - 1, Backward>(jobs + i, count - i, low, extra, k);
  }
}

// Every shift of the tasks. Each task's shifts are cut into jobs of P neighbouring shifts (one vector);
// the jobs of all tasks are sorted into buckets of equal direction and length, and each bucket runs
// G jobs at a time in lockstep, so that neither short shifts nor the ends of tasks leave the vector
// units idle or the branches guessing. Then each task's shifts that reach the cutoff are moved to the
// front of its `out`, in order.
template <int P, int G>
[[gnu::always_inline]] inline void scoreTasksWith(RegionTask* tasks, int count, const ScanSettings& settings,
                                                  KernelScratch& scratch) {
  Cells<P> k;
  splat(k.full, settings.cellMax);
  splat(k.magnitude, std::numeric_limits<std::int64_t>::max());

  // Jobs sorted into buckets by direction, the positions all their shifts align and whether the
  // longer shift aligns one more (Bucket); counted first, then laid out in bucket order.
  std::int64_t longest = 0;
  for (int t = 0; t < count; ++t) longest = std::max(longest, tasks[t].Lf);
  const std::size_t buckets = bucketCount(longest);
  // body(task, j, top, bucket) for the job of shifts j .. j + P - 1, whose first shift aligns `top`
  // positions.
  auto forEachJob = [&](auto body) __attribute__((always_inline)) {
    for (int t = 0; t < count; ++t) {
      RegionTask& task = tasks[t];
      for (std::int64_t j = task.first; j < task.end; j += P) {
        const std::int64_t top = std::min(task.Lf, task.Ls - j);
        // The later shift aligns one position less, unless past the end: then it runs along with
        // the other one, and its lanes are never read.
        const std::int64_t low = P > 1 && j + 1 < task.end && task.Ls - j - 1 < task.Lf ? top - 1 : top;
        body(task, j, top, bucketNumber(Bucket{low, top > low, task.backward}));
      }
    }
  };
  // scoreTasks sizes the scratch before a clone runs: nothing is allocated here.
  std::fill(scratch.starts.begin(), scratch.starts.begin() + static_cast<std::ptrdiff_t>(buckets + 1), 0);
  forEachJob([&](RegionTask&, std::int64_t, std::int64_t, std::size_t bucket)
                 __attribute__((always_inline)) { ++scratch.starts[bucket + 1]; });
  for (std::size_t b = 0; b < buckets; ++b) scratch.starts[b + 1] += scratch.starts[b];
  std::copy(scratch.starts.begin(), scratch.starts.begin() + static_cast<std::ptrdiff_t>(buckets),
            scratch.fill.begin());
  const auto block = static_cast<std::int64_t>(kBlock);
  for (int t = 0; t < count; ++t) tasks[t].positions = 0;
  forEachJob([&](RegionTask & task, std::int64_t j, std::int64_t top, std::size_t bucket)
                 __attribute__((always_inline)) {
                   Job& job = scratch.jobs[scratch.fill[bucket]++];
                   for (int h = 0; h < P; ++h) {
                     const std::int64_t shift = task.backward ? j + P - 1 - h : j + h;
                     const bool valid = shift < task.end;
                     const std::int64_t n = valid ? std::min(task.Lf, task.Ls - shift) : top;
                     job.n[h] = static_cast<std::int32_t>(n);
                     job.shift[h] = static_cast<std::uint32_t>(shift);
                     job.dest[h] = valid ? task.out + (shift - task.first) : scratch.spare + h;
                     task.positions += valid ? n : 0;
                   }
                   job.listing = task.listing;
                   job.f = task.F + (task.backward ? task.Lf - 1 : 0) * block;
                   job.s = task.S + (task.backward ? task.Ls - P - j : j) * block;
                 });
  for (std::size_t b = 0; b < buckets; ++b) {
    const std::size_t first = scratch.starts[b], size = scratch.starts[b + 1] - first;
    if (size == 0) continue;
    const Bucket bucket = bucketAt(b);
    const std::int64_t extra = bucket.extra ? 1 : 0;
    if (bucket.backward)
      runBucket<P, G, true>(scratch.jobs.data() + first, size, bucket.low, extra, k);
    else
      runBucket<P, G, false>(scratch.jobs.data() + first, size, bucket.low, extra, k);
  }
  for (int t = 0; t < count; ++t) keepReaching(tasks[t], settings.cutoff);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void scoreAvx512(RegionTask* tasks, int count,
                                                                               const ScanSettings& settings,
                                                                               KernelScratch& scratch) {
  scoreTasksWith<2, 4>(tasks, count, settings, scratch);
}

__attribute__((target("avx2"))) void scoreAvx2(RegionTask* tasks, int count, const ScanSettings& settings,
                                               KernelScratch& scratch) {
  scoreTasksWith<1, 4>(tasks, count, settings, scratch);
}

void scorePlain(RegionTask* tasks, int count, const ScanSettings& settings, KernelScratch& scratch) {
  scoreTasksWith<1, 2>(tasks, count, settings, scratch);
}

std::atomic<Kernel> chosenKernel{Kernel::Automatic};

}  // namespace

void scoreTasks(RegionTask* tasks, int count, const ScanSettings& settings, KernelScratch& scratch) {
  std::size_t jobs = 0;
  std::int64_t longest = 0;
  for (int t = 0; t < count; ++t) {
    jobs += static_cast<std::size_t>(tasks[t].end - tasks[t].first);  // one shift a job at most
    longest = std::max(longest, tasks[t].Lf);
  }
  const std::size_t buckets = bucketCount(longest);
  if (scratch.jobs.size() < jobs) scratch.jobs.resize(jobs);
  if (scratch.starts.size() < buckets + 1)
    scratch.starts.resize(buckets + 1), scratch.fill.resize(buckets + 1);
  switch (kernelInUse()) {
    case Kernel::Avx512:
      return scoreAvx512(tasks, count, settings, scratch);
    case Kernel::Avx2:
      return scoreAvx2(tasks, count, settings, scratch);
    default:
      return scorePlain(tasks, count, settings, scratch);
  }
}

}  // namespace detail

bool kernelAvailable(Kernel kernel) {
  __builtin_cpu_init();
  switch (kernel) {
    case Kernel::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    case Kernel::Avx2:
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
}

void chooseKernel(Kernel kernel) {
  if (!kernelAvailable(kernel))
    throw std::invalid_argument(std::string("no ") + kernelName(kernel) + " here");
  detail::chosenKernel.store(kernel, std::memory_order_relaxed);
}

Kernel kernelInUse() {
  const Kernel chosen = detail::chosenKernel.load(std::memory_order_relaxed);
  if (chosen != Kernel::Automatic) return chosen;
  static const Kernel widest = kernelAvailable(Kernel::Avx512) ? Kernel::Avx512
                               : kernelAvailable(Kernel::Avx2) ? Kernel::Avx2
                                                               : Kernel::Plain;
  return widest;
}

const char* kernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::Avx512:
      return "avx512";
    case Kernel::Avx2:
      return "avx2";
    case Kernel::Plain:
      return "plain";
    default:
      return "automatic";
  }
}

}  // namespace korvelan::scanning
