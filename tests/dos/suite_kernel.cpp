// The kernel this executable of the QEMU suites boots: the same cases are
// built once for FreeDOS and once for MS-DOS 4.00.
#include "dos_session.h"

kit::Kernel kit::SuiteKernel()
{
    return kit::Kernel::SUITE_KERNEL;
}
