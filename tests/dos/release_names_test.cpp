// The names RELEASE prints are the names DOS keeps in the block headers.
// DOS 4 and later write the file name there, ended by a NUL when it is
// shorter than eight bytes, and leave whatever was there after the NUL:
// STAYUP loaded where NAGBELLS was gets "STAYUP", a NUL and a stale "S".
// RELEASE prints the name up to the NUL.
#include "dos_session.h"
#include "expected.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

class DosReleaseNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QemuAvailable())
            GTEST_SKIP() << "qemu-system-i386 or mtools is not installed";
    }
};

TEST_F(DosReleaseNames, AShortNameEndsAtItsNulWhateverFollows)
{
    DosSession dos;
    dos.Install({"MARK", "RELEASE", "NAGBELLS", "STAYUP"});
    ASSERT_EQ(dos.Run({"MARK > NUL", "NAGBELLS 5 > NUL", "RELEASE > R1.TXT", "MARK > NUL",
                       "STAYUP > NUL", "RELEASE > R2.TXT"}),
              BootEnd::Finished)
        << dos.Log();
    EXPECT_EQ(dos.ReadFile("R1.TXT"), Released({"NAGBELLS"}));
    EXPECT_EQ(dos.ReadFile("R2.TXT"), Released({"STAYUP"}));
}

}  // namespace
