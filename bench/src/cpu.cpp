// The CPU side: registers, Unicorn hooks, entering interrupts as the CPU
// does, and running guest code within a budget.
#include "impl.h"

#include <cstdio>


namespace bench {

using namespace layout;

namespace {

constexpr uint16_t kIf = 0x0200, kTf = 0x0100;

void HookInterrupt(uc_engine*, uint32_t n, void* self)
{
    static_cast<Machine::Impl*>(self)->OnInterrupt(n);
}

void HookCode(uc_engine*, uint64_t address, uint32_t, void* self)
{
    static_cast<Machine::Impl*>(self)->OnCode(address);
}

void HookWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self)
{
    static_cast<Machine::Impl*>(self)->OnWrite(address, size);
}

uint32_t HookIn(uc_engine*, uint32_t port, int size, void* self)
{
    auto* m = static_cast<Machine::Impl*>(self);
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint32_t(m->PortIn(uint16_t(port + i))) << (8 * i);
    return v;
}

void HookOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self)
{
    auto* m = static_cast<Machine::Impl*>(self);
    for (int i = 0; i < size; ++i)
        m->PortOut(uint16_t(port + i), uint8_t(value >> (8 * i)));
}

}  // namespace

uint32_t Machine::Impl::Reg(int id) const
{
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    switch (id) {
    case UC_X86_REG_CS: case UC_X86_REG_DS: case UC_X86_REG_ES: case UC_X86_REG_FS:
    case UC_X86_REG_GS: case UC_X86_REG_SS: case UC_X86_REG_SP: case UC_X86_REG_IP:
    case UC_X86_REG_AX: case UC_X86_REG_BX: case UC_X86_REG_CX: case UC_X86_REG_DX:
    case UC_X86_REG_SI: case UC_X86_REG_DI: case UC_X86_REG_BP:
        return v & 0xFFFF;
    case UC_X86_REG_AL: case UC_X86_REG_AH: case UC_X86_REG_BL: case UC_X86_REG_BH:
    case UC_X86_REG_CL: case UC_X86_REG_CH: case UC_X86_REG_DL: case UC_X86_REG_DH:
        return v & 0xFF;
    default:
        return v;
    }
}

void Machine::Impl::SetReg(int id, uint32_t v)
{
    uc_reg_write(uc, id, &v);
}

Registers Machine::Impl::ReadRegisters() const
{
    Registers r;
    r.eax = Reg(UC_X86_REG_EAX);
    r.ebx = Reg(UC_X86_REG_EBX);
    r.ecx = Reg(UC_X86_REG_ECX);
    r.edx = Reg(UC_X86_REG_EDX);
    r.esi = Reg(UC_X86_REG_ESI);
    r.edi = Reg(UC_X86_REG_EDI);
    r.ebp = Reg(UC_X86_REG_EBP);
    r.esp = Reg(UC_X86_REG_ESP);
    r.cs = uint16_t(Reg(UC_X86_REG_CS));
    r.ds = uint16_t(Reg(UC_X86_REG_DS));
    r.es = uint16_t(Reg(UC_X86_REG_ES));
    r.fs = uint16_t(Reg(UC_X86_REG_FS));
    r.gs = uint16_t(Reg(UC_X86_REG_GS));
    r.ss = uint16_t(Reg(UC_X86_REG_SS));
    r.eip = Reg(UC_X86_REG_EIP);
    r.flags = uint16_t(Reg(UC_X86_REG_EFLAGS));
    return r;
}

// CS goes first: in 16-bit mode Unicorn derives IP from the linear start
// address and the CS it finds.
void Machine::Impl::WriteRegisters(const Registers& r)
{
    SetReg(UC_X86_REG_CS, r.cs);
    SetReg(UC_X86_REG_DS, r.ds);
    SetReg(UC_X86_REG_ES, r.es);
    SetReg(UC_X86_REG_FS, r.fs);
    SetReg(UC_X86_REG_GS, r.gs);
    SetReg(UC_X86_REG_SS, r.ss);
    SetReg(UC_X86_REG_EAX, r.eax);
    SetReg(UC_X86_REG_EBX, r.ebx);
    SetReg(UC_X86_REG_ECX, r.ecx);
    SetReg(UC_X86_REG_EDX, r.edx);
    SetReg(UC_X86_REG_ESI, r.esi);
    SetReg(UC_X86_REG_EDI, r.edi);
    SetReg(UC_X86_REG_EBP, r.ebp);
    SetReg(UC_X86_REG_ESP, r.esp);
    SetReg(UC_X86_REG_EFLAGS, r.flags | 0x0002u);  // bit 1 always reads 1
    SetReg(UC_X86_REG_EIP, r.eip);
}

void Machine::Impl::Push16(uint16_t v)
{
    uint16_t sp = uint16_t(Reg(UC_X86_REG_SP) - 2);
    W16(Linear(uint16_t(Reg(UC_X86_REG_SS)), sp), v);
    SetReg(UC_X86_REG_SP, sp);
}

uint16_t Machine::Impl::Pop16()
{
    uint16_t sp = uint16_t(Reg(UC_X86_REG_SP));
    uint16_t v = R16(Linear(uint16_t(Reg(UC_X86_REG_SS)), sp));
    SetReg(UC_X86_REG_SP, uint16_t(sp + 2));
    return v;
}

void Machine::Impl::EnterInterrupt(uint8_t n, uint16_t returnIp)
{
    uint16_t flags = uint16_t(Reg(UC_X86_REG_EFLAGS));
    Push16(flags);
    Push16(uint16_t(Reg(UC_X86_REG_CS)));
    Push16(returnIp);
    SetReg(UC_X86_REG_EFLAGS, flags & ~(kIf | kTf));
    SetReg(UC_X86_REG_CS, R16(n * 4u + 2));
    SetReg(UC_X86_REG_EIP, R16(n * 4u));
}

void Machine::Impl::SetFrameFlag(uint16_t mask, bool on)
{
    uint32_t at = Linear(uint16_t(Reg(UC_X86_REG_SS)), uint16_t(Reg(UC_X86_REG_SP) + 4));
    uint16_t flags = R16(at);
    W16(at, on ? flags | mask : flags & ~mask);
}

void Machine::Impl::Stop(const std::string& why)
{
    if (!stopped) {
        stopped = true;
        stopReason = why;
        stopCs = uint16_t(Reg(UC_X86_REG_CS));
        stopIp = Reg(UC_X86_REG_EIP);
    }
    uc_emu_stop(uc);
}

// Every `int n`. The service stand-ins in the BIOS segment are `int n; iret`:
// their inner `int` is where the bench does the work of DOS and the BIOS.
// Anything else goes through the vector table, so hooks chain as on a PC.
void Machine::Impl::OnInterrupt(uint32_t n)
{
    uint16_t cs = uint16_t(Reg(UC_X86_REG_CS));
    uint16_t ip = uint16_t(Reg(UC_X86_REG_EIP));
    uint32_t here = Linear(cs, ip);
    bool software = (R8(here - 2) == 0xCD && R8(here - 1) == n) ||
                    (n == 3 && R8(here - 1) == 0xCC) || (n == 4 && R8(here - 1) == 0xCE);
    if (software && cs == kBiosSegment) {
        uint16_t at = uint16_t(ip - 2);
        if (n == 0x10 && at == kVideoStub)
            return ServiceVideo();
        if (n == 0x16 && at == kKeyServiceStub)
            return ServiceKeyboard();
        if (n == 0x21 && at == kDosStub)
            return ServiceDos();
        if (n == 0x20 && at == kTerminateStub)
            return EndProgram(RunResult::End::Exited, 0, 0);
        if (n == 0x27 && at == kKeepStub)
            return EndProgram(RunResult::End::Resident, 0,
                              uint16_t((Reg(UC_X86_REG_DX) + 15) / 16));
    }
    // A CPU exception (divide error) returns to the faulting instruction.
    EnterInterrupt(uint8_t(n), ip);
}

// A REP-prefixed string instruction: the bench does not stop inside one
// (Unicorn does not resume it reliably), so an IRQ 0 due there waits for
// the next instruction.
bool Machine::Impl::RepeatedStringAt(uint32_t at) const
{
    for (int i = 0; i < 4; ++i) {
        uint8_t b = R8(at + i);
        if (b == 0xF2 || b == 0xF3)
            return true;
        if (b != 0x66 && b != 0x67 && b != 0x26 && b != 0x2E && b != 0x36 && b != 0x3E &&
            b != 0x64 && b != 0x65)
            return false;
    }
    return false;
}

void Machine::Impl::OnCode(uint64_t address)
{
    // Inside this hook Unicorn reports EIP as the linear address; the real
    // IP is worked out from CS.
    uint16_t cs = uint16_t(Reg(UC_X86_REG_CS));
    if (executed >= budget) {
        Stop("instruction budget of " + std::to_string(budget) + " exhausted");
        stopIp = uint32_t(address - Linear(cs, 0));
        return;
    }
    if (phase == Phase::Run && runTickPending && executed >= runTickAfter &&
        (Reg(UC_X86_REG_EFLAGS) & kIf)) {
        // IRQ 0 before this instruction: stop here; Execute enters the
        // interrupt and goes on, and the instruction runs after its IRET.
        runTickPending = false;
        tickStop = true;
        tickCs = cs;
        tickIp = uint32_t(address - Linear(cs, 0));
        run->tickDelivered = true;
        run->tickAt = executed + 1;
        uc_emu_stop(uc);
        return;
    }
    ++executed;
    if (insideTick && address == tickReturn && uint16_t(Reg(UC_X86_REG_SP)) == tickReturnSp)
        insideTick = false;
    if (cs != kBiosSegment)
        ++programExecuted;
    if (cs != lastCs) {
        lastCs = cs;
        if (phase == Phase::Delivery && cs != kBiosSegment && cs != kForeignSegment)
            trace.push_back(cs);
    }
    if (phase == Phase::Run) {
        bool interruptsOn = (Reg(UC_X86_REG_EFLAGS) & kIf) != 0;
        if (inRunTick) {
            if (address == runTickReturn)
                inRunTick = false;
            else if (run->tickRanInFreeMemory.empty() && InFreeBlock(uint32_t(address))) {
                char at[16];
                std::snprintf(at, sizeof at, "%05X", unsigned(address));
                run->tickRanInFreeMemory = at;
            }
        }
        if (!interruptsOn) {
            if (!quiet)
                run->interruptsOff.push_back({executed, 0, 0});
            ++run->interruptsOff.back().instructions;
        }
        quiet = !interruptsOn;
    }
    if (phase == Phase::Run && uint16_t(Reg(UC_X86_REG_SS)) != runSs && !inRunTick && !insideTick) {
        // Moved its stack into a block it took: the watch goes along.
        uint16_t ss = uint16_t(Reg(UC_X86_REG_SS));
        for (const RunResult::Allocation& a : run->allocations)
            if (a.segment == ss) {
                runSs = ss;
                runSp = uint16_t(Reg(UC_X86_REG_SP));
                run->stackMovedTo = ss;
            }
    }
    if (phase == Phase::Run && uint16_t(Reg(UC_X86_REG_SS)) == runSs) {
        uint16_t sp = uint16_t(Reg(UC_X86_REG_SP));
        if (sp > runSp)
            runSp = sp;   // switched up to a stack of its own
        else if (lastRunSp > sp && lastRunSp - sp > 2048)
            runSp = sp;   // or down to another one: no one step goes that deep
        lastRunSp = sp;
        if (uint32_t(runSp - sp) > deepest)
            deepest = runSp - sp;
    }
    if (phase == Phase::Delivery && !programEntered && cs != kBiosSegment &&
        cs != kForeignSegment && uint16_t(Reg(UC_X86_REG_SS)) == kForegroundSs) {
        programEntered = true;
        programTop = Linear(kForegroundSs, uint16_t(Reg(UC_X86_REG_SP))) + 6;   // its frame
    }
    if (watchKeyboardEntry && !keyboardEntered &&
        address == Linear(kBiosSegment, kKeyboardStub)) {
        keyboardEntered = true;
        keyboardEntry = ReadRegisters();
        keyboardEntry.eip = kKeyboardStub;
    }
}

void Machine::Impl::OnWrite(uint64_t address, int size)
{
    if (phase == Phase::Idle || size <= 0)
        return;
    NoteWrite(uint32_t(address), uint32_t(size));
    if (phase == Phase::Run && address < 0x400) {
        if (quiet)
            run->interruptsOff.back().vectorBytes += uint32_t(size);
        else
            run->vectorBytesWithInterruptsOn += uint32_t(size);
    }
    if (phase == Phase::Delivery) {
        uint32_t lo = Linear(kForegroundSs, kForegroundStackWatch);
        uint32_t hi = Linear(kForegroundSs, kForegroundSp);
        if (address >= lo && address < hi && address < lowestStackWrite)
            lowestStackWrite = uint32_t(address);
    }
}

bool Machine::Impl::InFreeBlock(uint32_t linear) const
{
    for (uint16_t start : {kFirstArena, kUmbStart}) {
        if (start == kUmbStart && !opt.upperMemory)
            continue;
        for (const Block& b : Walk(start))
            if (b.owner == 0 && linear >= Linear(b.seg, 16) && linear < Linear(b.seg, 16) + b.size * 16u)
                return true;
    }
    return false;
}

uc_err Machine::Impl::Execute(uint32_t begin, uint64_t until)
{
    stopped = false;
    stopReason.clear();
    executed = 0;
    programExecuted = 0;
    // With tickEvery: that many instructions at a time, IRQ 0 entered
    // between two runs, where Unicorn has left a consistent machine.
    bool every = phase == Phase::Run && opt.tickEvery;
    insideTick = false;
    tickStop = false;
    for (;;) {
        uc_err e = uc_emu_start(uc, begin, until, 0, every ? opt.tickEvery : 0);
        if (e != UC_ERR_OK || stopped || ended)
            return Finish(e);
        if (tickStop) {
            // The one tick of TickDuringNextRun, before tickCs:tickIp.
            tickStop = false;
            SetReg(UC_X86_REG_CS, tickCs);
            SetReg(UC_X86_REG_EIP, tickIp);
            CountTick();
            ++ticksDelivered;
            EnterInterrupt(0x08, uint16_t(tickIp));
            inRunTick = true;
            runTickReturn = Linear(tickCs, tickIp);
            begin = Linear(uint16_t(Reg(UC_X86_REG_CS)), Reg(UC_X86_REG_EIP));
            continue;
        }
        if (!every)
            return Finish(e);
        // After a stop Unicorn leaves the linear address in EIP.
        uint16_t cs = uint16_t(Reg(UC_X86_REG_CS));
        uint16_t ip = uint16_t(Reg(UC_X86_REG_EIP) - Linear(cs, 0));
        SetReg(UC_X86_REG_EIP, ip);
        if (Linear(cs, ip) == until)
            return Finish(e);
        // The timer is far slower than any handler: no tick comes in before
        // the last one has returned to where it came in (OnCode sees that).
        if (!insideTick && (Reg(UC_X86_REG_EFLAGS) & kIf) && !RepeatedStringAt(Linear(cs, ip))) {
            ++run->ticksDuringRun;
            insideTick = true;
            tickReturn = Linear(cs, ip);
            tickReturnSp = uint16_t(Reg(UC_X86_REG_SP));
            EnterInterrupt(0x08, ip);
        }
        begin = Linear(uint16_t(Reg(UC_X86_REG_CS)), uint16_t(Reg(UC_X86_REG_EIP)));
    }
}

uc_err Machine::Impl::Finish(uc_err e)
{
    if (stopped) {
        SetReg(UC_X86_REG_CS, stopCs);
        SetReg(UC_X86_REG_EIP, stopIp);
    }
    return e;
}

void Machine::Impl::InstallHooks()
{
    uc_hook h;
    uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(HookInterrupt), this, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(HookCode), this, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(HookWrite), this, 1, 0);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(HookIn), this, 1, 0, UC_X86_INS_IN);
    uc_hook_add(uc, &h, UC_HOOK_INSN, reinterpret_cast<void*>(HookOut), this, 1, 0, UC_X86_INS_OUT);
}

}  // namespace bench
