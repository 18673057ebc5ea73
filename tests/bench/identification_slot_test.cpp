// The 256-byte identification slot at offset 0 of a resident program's
// data: the length byte, the program's name, and zeros up to the end.
// Start-up may lay some of its own code and constants into the zeros while
// it runs; whatever way the program goes resident, they are zeros again.
#include "bench_helpers.h"
#include "neighbours.h"

#include <gtest/gtest.h>

using End = bench::RunResult::End;

namespace {

struct NamedProgram {
    const char* program;
    const char* tail;
    const char* name;   // what the slot must hold
};

const NamedProgram Named[] = {
    {"HUSHBOX", "", "HUSHBOX"},     {"STAYUP", "", "STAYUP"},       {"WALLDIAL", "", "WALLDIAL"},
    {"GLOW", "c n s", "GLOW display"}, {"NAGBELLS", "5 /d", "NAGBELLS"}, {"SANDGLAS", "5", "SANDGLAS"},
};

std::string Slot(const std::string& name)
{
    std::string slot(256, '\0');
    slot[0] = (char)name.size();
    slot.replace(1, name.size(), name);
    return slot;
}

// Printable for a failure: the offset and bytes where the two first differ.
std::string FirstDifference(const std::string& got, const std::string& want)
{
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i]) {
            char s[64];
            std::snprintf(s, sizeof s, "offset %zu: %02X, not %02X", i, (uint8_t)got[i], (uint8_t)want[i]);
            return s;
        }
    return "";
}

TEST(IdentificationSlot, HoldsTheNameAndZerosOnceResidentAlsoInAnExactGap)
{
    for (const NamedProgram& p : Named) {
        for (bool gap : {false, true}) {
            SCOPED_TRACE(std::string(p.program) + (gap ? ", in a gap of exactly its load size" : ""));
            bench::Machine m;
            if (gap)
                kit::LeaveOneGap(m, kit::EnvironmentParagraphs(p.program),
                                 kit::LoadParagraphs(p.program));
            bench::RunResult r = m.Run(kit::ProgramPath(p.program), p.tail);
            ASSERT_EQ(r.end, End::Resident) << r.fault;
            kit::Placement at = kit::Place(p.program, r.psp);
            std::string slot = m.ReadBytes(kit::Linear(at.data, 0), 256);
            EXPECT_EQ(FirstDifference(slot, Slot(p.name)), "");
            // The resident copy works and is found by a second start.
            m.Tick();
            if (!gap)   // in the gap, no memory is left for it
                EXPECT_EQ(m.Run(kit::ProgramPath(p.program), p.tail).end, End::Exited);
        }
    }
}

}  // namespace
