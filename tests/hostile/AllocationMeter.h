#pragma once

#include <cstddef>

namespace skn::test {

// Measures the most memory that operator new held at once since construction, beyond what was
// held then. The test binary that links this replaces the global operator new and delete.
class AllocationMeter {
  public:
    AllocationMeter();
    std::size_t PeakBytes() const;

  private:
    std::size_t start_;
};

}  // namespace skn::test
