// The names RELEASE prints are the names DOS keeps in the block headers.
// DOS 4 and later write the file name there, ended by a NUL when it is
// shorter than eight bytes, and leave whatever was there after the NUL:
// under MS-DOS 4.00 this sequence gives "HUSHBOX" and a NUL, "STAYUP" and
// two, "GLOW", a NUL and three bytes of code that ran there before, and
// "WALLDIAL" with no NUL at all.  RELEASE prints each up to its NUL.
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

TEST_F(DosReleaseNames, EachNameEndsAtItsNulOrAfterEightBytes)
{
    DosSession dos;
    dos.Install({"MARK", "RELEASE", "HUSHBOX", "STAYUP", "GLOW", "WALLDIAL"});
    ASSERT_EQ(dos.Run({"MARK > NUL", "HUSHBOX > NUL", "STAYUP > NUL", "GLOW c > NUL", "WALLDIAL > NUL",
                       "RELEASE > R.TXT"}),
              BootEnd::Finished)
        << dos.Log();
    EXPECT_EQ(dos.ReadFile("R.TXT"), Released({"HUSHBOX", "STAYUP", "GLOW", "WALLDIAL"}));
}

}  // namespace
