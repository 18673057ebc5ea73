// The resident work of HUSHBOX: the speaker goes off on every tick.
#include "hardware.h"

extern "C" void SpeakerOffTick()
{
    ToneOff();
}
