// The names the QEMU suites had while FreeDOS was their only kernel.
#pragma once

#include "dos_session.h"

namespace kit {

using FreedosSession = DosSession;
using FreedosGuest = DosGuest;
inline bool FreedosAvailable() { return QemuAvailable(); }

}  // namespace kit
