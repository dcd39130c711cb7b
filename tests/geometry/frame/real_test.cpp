#include "geometry/frame/real.hpp"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>

namespace merido {
namespace {

// The rising-precision loops make their numbers under a WorkingBits: each
// level's numbers, and what is computed from them, are at that level's bits,
// and the precision before comes back when the level ends.
TEST(Real, WorkingBitsNestAndRestore) {
  EXPECT_EQ(working_bits(), kWorkingBits);
  {
    const WorkingBits outer(1024);
    EXPECT_EQ(Real(mpq_class(1, 3)).bits(), 1024);
    {
      const WorkingBits inner(128);
      EXPECT_EQ(Real(2L).bits(), 128);
      EXPECT_EQ(Real::pi().bits(), 128);
    }
    EXPECT_EQ(working_bits(), 1024);
  }
  EXPECT_EQ(working_bits(), kWorkingBits);
}

// A result takes the larger precision of its operands, so that a number made
// at a low precision never rounds a finer one away; a copy keeps its own.
TEST(Real, ResultsTakeTheFinerOperandsPrecision) {
  const Real third(mpq_class(1, 3), 64), fine(mpq_class(1, 3), 512);
  EXPECT_EQ((third + fine).bits(), 512);
  EXPECT_EQ((fine * third).bits(), 512);
  EXPECT_EQ(atan2(third, fine).bits(), 512);
  EXPECT_EQ(sqrt(third).bits(), 64);
  EXPECT_EQ(Real(fine).bits(), 512);
  // 1/3 at 512 bits less 1/3 at 64 bits: the 64-bit rounding error, about
  // 2^-66, survives because the difference is taken at 512 bits.
  const double gap = (fine - third).to_double();
  EXPECT_GT(std::abs(gap), 0x1p-70);
  EXPECT_LT(std::abs(gap), 0x1p-64);
  // An assignment rounds to the precision of the number assigned to.
  Real coarse(0L, 64);
  coarse = fine;
  EXPECT_EQ(coarse.bits(), 64);
  EXPECT_EQ((coarse - third).to_double(), 0.0);
  EXPECT_EQ(scaled(fine, -3).to_double(), 1.0 / 24.0);
}

}  // namespace
}  // namespace merido
