#pragma once

#include <vector>

namespace centre_bench {

// Times of one kind of request, in milliseconds, summarised by rank.
class Latencies {
 public:
  void Add(double ms) { samples_.push_back(ms); }
  void Merge(const Latencies& other);
  std::size_t Count() const { return samples_.size(); }
  // The nearest-rank percentile (50 is the median); 0 without samples.
  double Percentile(double percent) const;
  // The middle sample, or the mean of the two middle ones; 0 without samples.
  // For a few runs' ratios, where the lower of two middles would flatter.
  double Median() const;
  double Sum() const;

 private:
  std::vector<double> samples_;
};

}  // namespace centre_bench
