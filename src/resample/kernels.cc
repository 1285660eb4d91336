// The choice of the reduction's kernels for this processor.
#include "resample/kernels.h"

namespace jumpbot {

const Kernels* avx2Kernels() {
  // The processor is asked once.
#if defined(JUMPBOT_RESAMPLE_AVX2)
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return avx2 ? &kAvx2Kernels : nullptr;
#else
  return nullptr;
#endif
}

const Kernels& chosenKernels() {
  const Kernels* avx2 = avx2Kernels();
  return avx2 ? *avx2 : kPlainKernels;
}

}  // namespace jumpbot
