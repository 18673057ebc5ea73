// SecondsOfDay on the real program: WALLDIAL shows what it makes of the
// BIOS tick count, one tick at each chosen count.
#include "bench/machine.h"
#include "programs.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct DayCase {
    uint16_t high, low;
    const char* shown;
};

void PrintTo(const DayCase& c, std::ostream* os)
{
    *os << "high " << c.high << " low " << c.low;
}

class SecondsOfDayThroughWalldial : public ::testing::TestWithParam<DayCase> {};

TEST_P(SecondsOfDayThroughWalldial, ShowsTheSecondsOfTheTickCount)
{
    bench::Machine m;
    ASSERT_EQ(m.Run(kit::ProgramPath("WALLDIAL")).end, bench::RunResult::End::Resident);
    const DayCase& c = GetParam();
    m.TickAt((uint32_t)c.high << 16 | c.low);
    EXPECT_EQ(m.ScreenRow(1).substr(72), c.shown);
}

// One unit of the high word counts as one hour, the low word is spread over
// it, and the high word is taken modulo 24.
INSTANTIATE_TEST_SUITE_P(
    Counts, SecondsOfDayThroughWalldial,
    ::testing::Values(DayCase{0, 0, "00:00:00"},          // 0
                      DayCase{0, 18, "00:00:00"},         // 0.99 s, truncated
                      DayCase{0, 19, "00:00:01"},
                      DayCase{0, 32768, "00:30:00"},      // 1,800
                      DayCase{1, 0, "01:00:00"},
                      DayCase{23, 65535, "23:59:59"},     // 86,399
                      DayCase{24, 0, "00:00:00"},         // 0
                      DayCase{24, 175, "00:00:09"},       // 9
                      DayCase{47, 65535, "23:59:59"}));   // high 47 mod 24

}  // namespace
