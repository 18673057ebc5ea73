// The Machine facade: sets the PC up and forwards to its parts.
#include "impl.h"

#include <cstdio>
#include <stdexcept>

namespace bench {

using namespace layout;

// Builds an emulated real-mode PC on a Unicorn engine and drives it in two ways. Whole programs go
// through RunProgram, which loads, executes and classifies how they finished; timer and keyboard
// interrupts go through Deliver with vector 8 or 9. Both work on one Impl, whose guest memory
// holds the BIOS data area and the interrupt vectors, while its host-side fields collect port
// accesses, tones and writes. The remaining methods read or set that state between runs.
Machine::Impl::Impl(MachineOptions o) : opt(o)
{
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc) != UC_ERR_OK)
        throw std::runtime_error("cannot open a Unicorn engine");
    // Unicorn refuses writes to unmapped memory, so the mapping comes before anything that stores
    // into the guest.
    uc_mem_map(uc, 0, kMemorySize, UC_PROT_ALL);
    InstallBios();
    InstallArena();
    InstallHooks();
    // Each register starts with a different value, so a handler that swaps two of them or loses a
    // half leaves a visible mismatch.
    foreground.eax = 0xA1A2A3A4;
    foreground.ebx = 0xB1B2B3B4;
    foreground.ecx = 0xC1C2C3C4;
    foreground.edx = 0xD1D2D3D4;
    foreground.esi = 0x51525354;
    foreground.edi = 0xD5D6D7D8;
    foreground.ebp = 0xB5B6B7B8;
    foreground.ds = 0x1357;
    foreground.es = 0x2468;
    foreground.fs = 0x3579;
    foreground.gs = 0x468A;
    foreground.flags = 0x0202;
}

Machine::Impl::~Impl()
{
    if (uc)
        uc_close(uc);
}

Machine::Machine(MachineOptions options) : impl_(new Impl(options)) {}
Machine::~Machine() = default;

namespace {

// The two early returns leave runTickAfter alone, so a tick asked for by TickDuringNextRun still
// waits for the next program that really starts.
RunResult RunProgram(Machine::Impl& m, const std::string& path, const std::string& tail, bool high)
{
    RunResult r;
    if (high && !m.opt.upperMemory) {
        r.fault = "no upper memory in this machine";
        return r;
    }
    Registers entry;
    if (!m.Load(path, tail, high, &r, &entry))
        return r;
    m.run = &r;
    m.ended = false;
    m.handle1Writes = 0;
    m.WriteRegisters(entry);
    m.runSs = entry.ss;
    m.runSp = uint16_t(entry.esp);
    m.lastRunSp = m.runSp;
    m.deepest = 0;
    // Left until Load is done: WBytes passes host writes to OnWrite in every phase but Idle.
    m.phase = Phase::Run;
    m.budget = m.opt.instructionBudget;
    m.lastCs = 0;
    m.quiet = false;
    m.runTickPending = m.runTickAfter != 0;
    m.inRunTick = false;
    // No real-mode address reaches FFFFFFFFh (FFFF:FFFF is 10FFEFh), so execution cannot finish by
    // arriving there.
    uc_err e = m.Execute(Linear(entry.cs, entry.eip), 0xFFFFFFFFull);
    m.phase = Phase::Idle;
    // `run` points at the local result and must not outlive this call.
    m.run = nullptr;
    // The tick request serves one run, whether or not the program lived long enough to receive it.
    m.runTickAfter = 0;
    m.runTickPending = false;
    r.instructions = m.executed;
    r.deepestStackUse = m.deepest;
    // Tested before the engine error and the stop reason: a program that ended keeps the result
    // already in `r`.
    if (m.ended)
        return r;
    char where[48];
    std::snprintf(where, sizeof where, " at %04X:%04X", unsigned(m.Reg(UC_X86_REG_CS)),
                  unsigned(m.Reg(UC_X86_REG_IP)));
    if (e != UC_ERR_OK) {
        r.end = RunResult::End::Fault;
        r.fault = std::string(uc_strerror(e)) + where;
    } else if (m.stopped) {
        // A prefix test on the text: only a reason that begins with "instruction budget" counts as
        // Hung, so rewording it where it is set would turn hangs into faults.
        r.end = m.stopReason.rfind("instruction budget", 0) == 0 ? RunResult::End::Hung
                                                                 : RunResult::End::Fault;
        r.fault = m.stopReason + where;
    } else {
        r.end = RunResult::End::Fault;
        r.fault = std::string("emulation stopped without the program ending") + where;
    }
    // It never ended: its memory stays as it is, the shell is current again.
    m.currentPsp = kShellPsp;
    return r;
}

}  // namespace

RunResult Machine::Run(const std::string& exePath, const std::string& commandTail)
{
    return RunProgram(*impl_, exePath, commandTail, false);
}

RunResult Machine::RunHigh(const std::string& exePath, const std::string& commandTail)
{
    return RunProgram(*impl_, exePath, commandTail, true);
}

void Machine::TickDuringNextRun(uint64_t afterInstructions)
{
    // Zero means "no tick" to RunProgram, so a request for 0 becomes 1.
    impl_->runTickAfter = afterInstructions ? afterInstructions : 1;
}

Delivery Machine::Tick()
{
    impl_->CountTick();
    // Counted before delivery, because port accesses and tone changes are stamped with this number
    // and so carry that of the tick that caused them.
    ++impl_->ticksDelivered;
    return impl_->Deliver(0x08);
}

// Unlike Tick, puts the given count in place instead of calling CountTick, so a test can go
// straight to a moment such as 00180000h, where the high word reaches 24.
Delivery Machine::TickAt(uint32_t count)
{
    SetTickCount(count);
    ++impl_->ticksDelivered;
    return impl_->Deliver(0x08);
}

Delivery Machine::Key(uint8_t scanCode)
{
    // Latched first, so that the handler's read of port 60h finds this code.
    impl_->latch60 = scanCode;
    return impl_->Deliver(0x09);
}

void Machine::SetForegroundRegisters(const Registers& r) { impl_->foreground = r; }

uint32_t Machine::TickCount() const { return impl_->R32(Linear(kBiosData, 0x6C)); }

void Machine::SetTickCount(uint32_t count)
{
    impl_->W16(Linear(kBiosData, 0x6C), uint16_t(count));
    impl_->W16(Linear(kBiosData, 0x6E), uint16_t(count >> 16));
}

uint8_t Machine::ShiftFlags() const { return impl_->R8(Linear(kBiosData, 0x17)); }
void Machine::SetShiftFlags(uint8_t f) { impl_->W8(Linear(kBiosData, 0x17), f); }

uint8_t Machine::Read8(uint32_t a) const { return impl_->R8(a); }
uint16_t Machine::Read16(uint32_t a) const { return impl_->R16(a); }
uint32_t Machine::Read32(uint32_t a) const { return impl_->R32(a); }
// Goes through WriteBytes rather than W8 for the sake of its cache removal.
void Machine::Write8(uint32_t a, uint8_t v) { WriteBytes(a, std::string(1, char(v))); }
void Machine::Write16(uint32_t a, uint16_t v)
{
    WriteBytes(a, std::string{char(v & 0xFF), char(v >> 8)});
}
std::string Machine::ReadBytes(uint32_t a, size_t n) const { return impl_->RBytes(a, n); }

// The test may patch code: Unicorn must not keep running stale translations.
void Machine::WriteBytes(uint32_t a, const std::string& bytes)
{
    impl_->WBytes(a, bytes.data(), bytes.size());
    if (!bytes.empty() && a < kMemorySize)
        uc_ctl_remove_cache(impl_->uc, uint64_t(a), uint64_t(a) + bytes.size());
}

// Columns and rows count from 1, CellAddress from 0. The width comes from the BIOS data area, the
// height is fixed at 25; a place outside gives 0.
uint8_t Machine::ScreenChar(int column, int row) const
{
    if (column < 1 || row < 1 || column > impl_->R16(Linear(kBiosData, 0x4A)) || row > 25)
        return 0;
    return impl_->R8(impl_->CellAddress(column - 1, row - 1));
}

uint8_t Machine::ScreenAttr(int column, int row) const
{
    if (column < 1 || row < 1 || column > impl_->R16(Linear(kBiosData, 0x4A)) || row > 25)
        return 0;
    return impl_->R8(impl_->CellAddress(column - 1, row - 1) + 1);
}

// A row out of range gives a full-width string of zero characters, not an empty one.
std::string Machine::ScreenRow(int row) const
{
    std::string s;
    int columns = impl_->R16(Linear(kBiosData, 0x4A));
    for (int c = 1; c <= columns; ++c)
        s += char(ScreenChar(c, row));
    return s;
}

uint8_t Machine::CursorColumn() const
{
    // Each page has a column byte and then a row byte from 50h on: page 1 has its column at 52h
    // and its row at 53h. Both count from 0, unlike ScreenChar's arguments.
    return impl_->R8(Linear(kBiosData, 0x50 + impl_->R8(Linear(kBiosData, 0x62)) * 2u));
}

uint8_t Machine::CursorRow() const
{
    return impl_->R8(Linear(kBiosData, 0x51 + impl_->R8(Linear(kBiosData, 0x62)) * 2u));
}

void Machine::SetVideoMode(uint8_t mode) { impl_->SetMode(mode); }
uint8_t Machine::VideoMode() const { return impl_->R8(Linear(kBiosData, 0x49)); }

// Four bytes a vector, offset before segment: 1Ch lies at 70h.
FarPtr Machine::Vector(uint8_t n) const { return {impl_->R16(n * 4u), impl_->R16(n * 4u + 2)}; }

void Machine::SetVectorRaw(uint8_t n, FarPtr p)
{
    impl_->W16(n * 4u, p.offset);
    impl_->W16(n * 4u + 2, p.segment);
}

std::vector<ArenaEntry> Machine::Arena() const
{
    std::vector<ArenaEntry> out;
    for (const auto& b : impl_->Walk(kFirstArena))
        out.push_back({b.seg, b.kind, b.owner, b.size});
    return out;
}

uint16_t Machine::FirstArenaSegment() const
{
    // The word just below DOS's list of lists, where a guest program finds the chain; Arena starts
    // from the constant instead.
    return impl_->R16(Linear(kDosSegment, kLolOffset - 2));
}

void Machine::FailWrite(int nth, uint16_t dosError)
{
    impl_->failNth = nth;
    impl_->failError = dosError;
}

void Machine::ShortWrite(int nth) { impl_->shortNth = nth; }

uint8_t Machine::Port61() const { return impl_->port61; }

void Machine::SetPort61(uint8_t v)
{
    impl_->port61 = v;
    // The tone depends on bits 0 and 1 just stored. A change is noted in Tones, but no port access
    // is recorded, as it would be for a guest's OUT.
    impl_->UpdateTone();
}

// A reference to the live list: later port accesses extend it and ClearPorts empties it, so copy
// it to compare before and after.
const std::vector<PortAccess>& Machine::Ports() const { return impl_->ports; }
void Machine::ClearPorts() { impl_->ports.clear(); }
const std::vector<ToneChange>& Machine::Tones() const { return impl_->tones; }
uint32_t Machine::CurrentFrequency() const { return impl_->frequency; }
const std::vector<uint8_t>& Machine::ScanCodesReceived() const { return impl_->scanCodes; }
int Machine::RebootRequests() const { return impl_->rebootRequests; }
const std::vector<uint64_t>& Machine::Bells() const { return impl_->bells; }
int Machine::EndsOfInterrupt() const { return impl_->eois; }
int Machine::NestedTicks() const { return impl_->nestedTicks; }
bool Machine::UmbLinked() const { return impl_->umbLinked; }

// Another program's tick hook, the usual way: keep the old vector, report,
// chain with a far jump through the kept vector.
void Machine::InstallForeignTickHandler(uint8_t id)
{
    Impl& m = *impl_;
    if (m.foreignCount >= kForeignSlots)
        throw std::runtime_error("no room for another foreign tick handler");
    uint16_t at = uint16_t(m.foreignCount++ * kForeignSlot);
    // The code takes 11 bytes, and the kept vector lies at 16 to 19 of the slot, so a slot needs
    // at least 20.
    uint16_t saved = uint16_t(at + 16);
    // The CS override is needed because DS belongs to whatever was interrupted. AX is restored
    // before the jump, so the older handler finds the registers as they came.
    const uint8_t code[] = {
        0x50,                                                      // push ax
        0xB0, id,                                                  // mov al, id
        0xE6, uint8_t(kForeignReportPort),                         // out E2h, al
        0x58,                                                      // pop ax
        0x2E, 0xFF, 0x2E, uint8_t(saved), uint8_t(saved >> 8),     // jmp far [cs:saved]
    };
    uint32_t base = Linear(kForeignSegment, at);
    m.WBytes(base, code, sizeof code);
    // Copied before the vector is replaced; afterwards the handler would read its own address and
    // jump to itself forever.
    m.W16(base + 16, m.R16(0x1C * 4));
    m.W16(base + 18, m.R16(0x1C * 4 + 2));
    uc_ctl_remove_cache(m.uc, uint64_t(base), uint64_t(base) + kForeignSlot);
    SetVectorRaw(0x1C, {at, kForeignSegment});
}

const std::vector<uint32_t>& Machine::TickTrace() const { return impl_->trace; }

const std::vector<WriteRange>& Machine::Writes() const
{
    // NoteWrite only changes the map and sets the flag, so the list is rebuilt here when asked
    // for. A reference from an earlier call sees the new contents too.
    if (impl_->writesDirty) {
        impl_->writes.clear();
        for (const auto& w : impl_->writeMap)
            impl_->writes.push_back({w.first, w.second});
        impl_->writesDirty = false;
    }
    return impl_->writes;
}

void Machine::ClearWrites()
{
    impl_->writeMap.clear();
    impl_->writes.clear();
    impl_->writesDirty = false;
}

uint64_t Machine::TicksDelivered() const { return impl_->ticksDelivered; }
const std::vector<std::string>& Machine::Log() const { return impl_->log; }

}  // namespace bench
