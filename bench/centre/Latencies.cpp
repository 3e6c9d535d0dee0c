/*
 * Collects samples unsorted and ranks a copy on request, so the const queries leave the stored
 * order alone.
 */
#include "bench/centre/Latencies.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace centre_bench {

void Latencies::Merge(const Latencies& other) {
  samples_.insert(samples_.end(), other.samples_.begin(), other.samples_.end());
}

double Latencies::Percentile(double percent) const {
  if (samples_.empty()) return 0;
  std::vector<double> sorted = samples_;
  // For 95 percent of 10 samples, 9.5 rounds up to rank 10, index 9; the clamp turns rank 0, from
  // 0 percent, into the smallest sample.
  const auto rank =
      static_cast<std::size_t>(std::ceil(percent / 100.0 * static_cast<double>(sorted.size())));
  const std::size_t index = std::clamp<std::size_t>(rank, 1, sorted.size()) - 1;
  // Only the sample at the index needs its sorted place, so a full sort is spared.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(index),
                   sorted.end());
  return sorted[index];
}

double Latencies::Median() const {
  if (samples_.empty()) return 0;
  std::vector<double> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t half = sorted.size() / 2;
  return sorted.size() % 2 == 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

double Latencies::Sum() const { return std::accumulate(samples_.begin(), samples_.end(), 0.0); }

}  // namespace centre_bench
