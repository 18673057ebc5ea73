// RELEASE names each program it removes by the name in its block's
// header, up to a NUL or all eight bytes: DOSBox writes the file name
// there (HUSHBOX with one NUL after it, STAYUP with two, GLOW, WALLDIAL
// with none), and FRNAME leaves "FR", a NUL and stale bytes after it.
#include "dosbox_session.h"
#include "expected.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

TEST(DosboxReleaseNames, EachNameEndsAtItsNulOrAfterEightBytes)
{
    if (!DosboxAvailable())
        GTEST_SKIP() << "dosbox is not installed";
    DosboxSession dos;
    for (const char* p : {"MARK", "RELEASE", "HUSHBOX", "STAYUP", "GLOW", "WALLDIAL"})
        dos.Install(p);
    dos.InstallForeign("FRNAME");
    ASSERT_TRUE(dos.Run({"MARK > NUL", "HUSHBOX > NUL", "FRNAME", "STAYUP > NUL", "GLOW c > NUL",
                         "WALLDIAL > NUL", "RELEASE > R.TXT"}));
    EXPECT_EQ(dos.ReadFile("R.TXT"), Released({"HUSHBOX", "FR", "STAYUP", "GLOW", "WALLDIAL"}));
}

}  // namespace
