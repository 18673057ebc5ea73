// The part of the frame that stays in use once the program is resident:
// the saved vectors and the last step of the installation, which must not
// return into start-up's frames (see frame/dos.ld.S).
#include "resident.h"

#include "dos.h"

uint16_t PspSegment;
FarPointer OldInt1B;
FarPointer OldInt1C;
FarPointer OldInt09;
