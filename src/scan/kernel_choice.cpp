// Which clone of the scan kernel a process uses: asked for, or the fastest on its processor.
#include <cpuid.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "scan/scan_kernel.h"

namespace korvelan::scanning {
namespace {

std::atomic<Kernel> chosenKernel{Kernel::Automatic};

// The fastest clone, measured by scanning 2,000 and 5,000 random motifs with each clone side by side
// (bench/README.md, "The scan kernel"). Where a processor runs AVX-512 on 256-bit units, a vector of
// eight lanes costs two of four and the AVX2 clone is the faster; where it has 512-bit units, the
// AVX-512 clone is. A processor not listed takes the widest clone.
struct Measured {
  const char* vendor;
  int family;
  int model;  // -1: every model of the family
  Kernel fastest;
  const char* where;
};
constexpr Measured kMeasured[] = {
    // AMD EPYC, family 19h (Zen 4: AVX-512 on 256-bit units): AVX2 1.82 s, AVX-512 2.09 s, 1 thread.
    // (Zen 3, the family's other members, runs no AVX-512: AVX2 is its widest.)
    {"AuthenticAMD", 0x19, -1, Kernel::Avx2, "AMD family 19h"},
    // Intel Xeon, family 6 model 207 (Emerald Rapids: AVX-512 on 512-bit units).
    {"GenuineIntel", 6, 207, Kernel::Avx512, "Intel family 6 model 207"},
};

}  // namespace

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
  if (!kernelAvailable(kernel)) throw std::invalid_argument(std::string("no ") + kernelName(kernel) + " here");
  chosenKernel.store(kernel, std::memory_order_relaxed);
}

Processor thisProcessor() {
  Processor processor;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return processor;
  char vendor[13] = {};
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  processor.vendor = vendor;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return processor;
  const int base = static_cast<int>((a >> 8) & 0xf);
  processor.family = base == 0xf ? base + static_cast<int>((a >> 20) & 0xff) : base;
  processor.model = static_cast<int>((a >> 4) & 0xf);
  if (base == 6 || base == 0xf) processor.model += static_cast<int>((a >> 16) & 0xf) << 4;
  return processor;
}

KernelChoice fastestKernel(const Processor& processor, bool avx2, bool avx512) {
  const Kernel widest = avx512 ? Kernel::Avx512 : avx2 ? Kernel::Avx2 : Kernel::Plain;
  for (const Measured& m : kMeasured) {
    if (processor.vendor != m.vendor || processor.family != m.family || (m.model >= 0 && processor.model != m.model))
      continue;
    const bool runs = m.fastest == Kernel::Plain || (m.fastest == Kernel::Avx2 ? avx2 : avx512);
    if (runs) return {m.fastest, true, std::string("the fastest measured on ") + m.where};
    break;
  }
  return {widest, false, "the widest this processor runs"};
}

Kernel kernelInUse() {
  const Kernel chosen = chosenKernel.load(std::memory_order_relaxed);
  if (chosen != Kernel::Automatic) return chosen;
  static const Kernel fastest =
      fastestKernel(thisProcessor(), kernelAvailable(Kernel::Avx2), kernelAvailable(Kernel::Avx512)).kernel;
  return fastest;
}

std::string whyKernelInUse() {
  if (chosenKernel.load(std::memory_order_relaxed) != Kernel::Automatic) return "asked for";
  return fastestKernel(thisProcessor(), kernelAvailable(Kernel::Avx2), kernelAvailable(Kernel::Avx512)).why;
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

std::string takeKernelFromEnvironment(const char* value) {
  const std::string asked = value;
  std::string note = "Note: ";
  for (const Kernel k : {Kernel::Plain, Kernel::Avx2, Kernel::Avx512}) {
    if (asked != kernelName(k)) continue;
    if (kernelAvailable(k)) {
      chooseKernel(k);
      return note + "the scans use the " + kernelName(k) + " kernel, asked for in " + kScanKernelVariable + ".";
    }
    note += std::string("this processor does not run the ") + kernelName(k) + " kernel named in " +
            kScanKernelVariable + "; ";
  }
  chooseKernel(Kernel::Automatic);
  return note + "the scans use the " + kernelName(kernelInUse()) + " kernel, " + whyKernelInUse() + ".";
}

}  // namespace korvelan::scanning
