#pragma once

// The 50th and 99th percentiles of a set of timings (nearest rank).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quelt::host::bench {

struct Percentiles {
  double p50 = 0;
  double p99 = 0;
};

inline Percentiles percentiles(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const auto rank = [&samples](double share) {
    const auto index = static_cast<std::size_t>(std::ceil(share * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(index, 1, samples.size()) - 1];
  };
  return {rank(0.50), rank(0.99)};
}

}  // namespace quelt::host::bench
