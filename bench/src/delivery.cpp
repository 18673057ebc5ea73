// Hardware interrupts delivered into the foreground context, as the CPU
// takes them, with every register compared afterwards.
#include "impl.h"

#include <cstdio>

namespace bench {

using namespace layout;

namespace {

// Runs one hardware interrupt as guest code and reports what it changed. Deliver loads a fixed
// foreground context, enters the vector, executes until control is back at the interrupted
// address, then compares a register snapshot taken before with one taken after. Compare appends
// one mismatch to a list and Differences applies it to each register, so an empty string means
// nothing changed. The counters and flags that the hooks update must be reset before execution
// starts. CountTick separately advances the BIOS tick count.
void Compare(std::string& out, const char* name, uint32_t before, uint32_t after, int digits)
{
    if (before == after)
        return;
    char line[48];
    std::snprintf(line, sizeof line, "%s%s %0*X->%0*X", out.empty() ? "" : ", ", name, digits,
                  before, digits, after);
    out += line;
}

std::string Differences(const Registers& a, const Registers& b)
{
    std::string d;
    Compare(d, "EAX", a.eax, b.eax, 8);
    Compare(d, "EBX", a.ebx, b.ebx, 8);
    Compare(d, "ECX", a.ecx, b.ecx, 8);
    Compare(d, "EDX", a.edx, b.edx, 8);
    Compare(d, "ESI", a.esi, b.esi, 8);
    Compare(d, "EDI", a.edi, b.edi, 8);
    Compare(d, "EBP", a.ebp, b.ebp, 8);
    Compare(d, "ESP", a.esp, b.esp, 8);
    Compare(d, "CS", a.cs, b.cs, 4);
    Compare(d, "DS", a.ds, b.ds, 4);
    Compare(d, "ES", a.es, b.es, 4);
    Compare(d, "FS", a.fs, b.fs, 4);
    Compare(d, "GS", a.gs, b.gs, 4);
    Compare(d, "SS", a.ss, b.ss, 4);
    Compare(d, "EIP", a.eip, b.eip, 8);
    Compare(d, "FLAGS", a.flags, b.flags, 4);
    return d;
}

}  // namespace

// The BIOS counts ticks in a dword; after 1800B0h (24 hours) it starts over
// and sets the midnight flag.
void Machine::Impl::CountTick()
{
    uint32_t at = Linear(kBiosData, 0x6C);
    // With 1800AFh stored, the sum is 1800B0h, so zero is stored and the midnight flag set. The
    // test uses >= so that a count already past the limit wraps too.
    uint32_t count = R32(at) + 1;
    if (count >= 0x1800B0) {
        count = 0;
        W8(Linear(kBiosData, 0x70), 1);
    }
    W16(at, uint16_t(count));
    W16(at + 2, uint16_t(count >> 16));
}

Delivery Machine::Impl::Deliver(uint8_t vector)
{
    Delivery d;
    Registers r = foreground;
    r.cs = kForegroundCs;
    r.eip = kForegroundIp;
    r.ss = kForegroundSs;
    r.esp = kForegroundSp;
    r.flags = uint16_t((r.flags | 0x0200) & ~0x0100);  // IF on, TF off
    WriteRegisters(r);
    // Read back rather than copied from r, so both snapshots come through ReadRegisters and
    // compare like with like.
    d.before = ReadRegisters();

    phase = Phase::Delivery;
    trace.clear();
    deliveryOut.clear();
    deliveryErr.clear();
    // Taken before the interrupt frame is pushed: 0121:0500 is linear 1710h. With no lower write
    // recorded, stackBytes comes out as 0.
    uint32_t top = Linear(kForegroundSs, kForegroundSp);
    lowestStackWrite = top;
    programEntered = false;
    programTop = top;
    watchKeyboardEntry = vector == 0x09;
    keyboardEntered = false;
    budget = opt.deliveryBudget;
    lastCs = kForegroundCs;
    EnterInterrupt(vector, kForegroundIp);
    uint32_t until = Linear(kForegroundCs, kForegroundIp);
    uc_err e = Execute(Linear(uint16_t(Reg(UC_X86_REG_CS)), Reg(UC_X86_REG_EIP)), until);
    phase = Phase::Idle;
    watchKeyboardEntry = false;

    d.after = ReadRegisters();
    char where[32];
    std::snprintf(where, sizeof where, " at %04X:%04X", d.after.cs, unsigned(d.after.eip & 0xFFFF));
    // An emulator error takes precedence over a requested stop, and the address check comes last.
    // That check is on linear addresses, so a return through another CS:IP pair for the same byte
    // completes but still shows up in the differences.
    if (e != UC_ERR_OK)
        d.problem = std::string(uc_strerror(e)) + where;
    else if (stopped)
        d.problem = stopReason + where;
    else if (Linear(d.after.cs, d.after.eip) != until)
        d.problem = std::string("emulation stopped") + where;
    d.completed = d.problem.empty();
    d.differences = Differences(d.before, d.after);
    d.registersPreserved = d.completed && d.differences.empty();
    d.instructions = executed;
    d.programInstructions = programExecuted;
    d.stackBytes = top - lowestStackWrite;
    // The unsigned subtraction would wrap if no write went below programTop, so the field is then
    // left alone.
    if (programEntered && lowestStackWrite < programTop)
        d.programStackBytes = programTop - lowestStackWrite;
    d.biosKeyboardEntered = keyboardEntered;
    if (keyboardEntered)
        d.biosKeyboardEntry = keyboardEntry;
    d.out = deliveryOut;
    d.err = deliveryErr;
    return d;
}

}  // namespace bench
