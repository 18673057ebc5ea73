// Internal state of the emulated PC, shared by the source files of the bench.
#pragma once

#include "bench/machine.h"

#include <unicorn/unicorn.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Where things live in the emulated PC's memory.
namespace layout {
constexpr uint32_t kMemorySize = 0x110000;      // 1 MiB plus the high memory area
constexpr uint16_t kBiosData = 0x0040;
constexpr uint16_t kDosSegment = kModelDosSegment;   // DOS data, list of lists
constexpr uint16_t kLolOffset = kModelListOfLists;  // word at LoL-2: first arena header
constexpr uint16_t kShellPsp = 0x0090;          // PSP of the "command interpreter"
constexpr uint16_t kForeignSegment = 0x00A0;    // other programs' INT 1Ch handlers
constexpr int kForeignSlot = 32;                // bytes per foreign handler
constexpr int kForeignSlots = 64;
constexpr uint16_t kFirstArena = 0x0120;        // DOS-owned block, foreground context
constexpr uint16_t kDosBlockParas = 0x50;
constexpr uint16_t kForegroundCs = kFirstArena + 1;
constexpr uint16_t kForegroundIp = 0x0000;      // jmp $ (never reached by deliveries)
constexpr uint16_t kForegroundSs = kFirstArena + 1;
constexpr uint16_t kForegroundSp = 0x0500;      // 1 KiB stack below the block's end
constexpr uint16_t kForegroundStackWatch = 0x0010; // writes from here up to SP count as stack
constexpr uint16_t kConventionalEnd = 0xA000;
constexpr uint16_t kUmbGap = 0x9FFF;            // DOS 5 block bridging video memory
constexpr uint16_t kUmbStart = 0xC800;
constexpr uint16_t kUmbEnd = 0xF000;            // upper chain ends below the BIOS
constexpr uint16_t kBiosSegment = 0xF000;
// Offsets of the stand-in handlers in the BIOS segment.
constexpr uint16_t kIretStub = 0x0000;
constexpr uint16_t kTimerStub = 0x0010;
constexpr uint16_t kKeyboardStub = 0x0030;
constexpr uint16_t kVideoStub = 0x0060;
constexpr uint16_t kKeyServiceStub = 0x0064;
constexpr uint16_t kTerminateStub = 0x0068;
constexpr uint16_t kDosStub = 0x006C;
constexpr uint16_t kKeepStub = 0x0070;
// Private ports between the stand-ins and the host.
constexpr uint16_t kScanReportPort = 0xE0;
constexpr uint16_t kForeignReportPort = 0xE2;

constexpr uint32_t Linear(uint16_t segment, uint32_t offset) { return segment * 16u + offset; }
}  // namespace layout

enum class Phase { Idle, Run, Delivery };

struct Machine::Impl {
    explicit Impl(MachineOptions o);
    ~Impl();

    MachineOptions opt;
    uc_engine* uc = nullptr;
    std::vector<std::string> log;

    // --- memory.cpp: guest memory, write watch
    uint8_t R8(uint32_t a) const;
    uint16_t R16(uint32_t a) const;
    uint32_t R32(uint32_t a) const;
    std::string RBytes(uint32_t a, size_t n) const;
    // Writes by the bench on behalf of guest code (services, interrupt
    // frames) are watched like the guest's own writes while it runs.
    void W8(uint32_t a, uint8_t v);
    void W16(uint32_t a, uint16_t v);
    void WBytes(uint32_t a, const void* p, size_t n);
    void NoteWrite(uint32_t a, uint32_t n);
    std::map<uint32_t, uint32_t> writeMap;  // begin -> end, merged
    mutable std::vector<WriteRange> writes;
    mutable bool writesDirty = false;

    // --- cpu.cpp: registers, hooks, running guest code
    Registers ReadRegisters() const;
    void WriteRegisters(const Registers& r);
    uint32_t Reg(int id) const;
    void SetReg(int id, uint32_t v);
    void Push16(uint16_t v);
    uint16_t Pop16();
    // Enters IVT[n] as the CPU does: FLAGS, CS, IP pushed; IF and TF cleared.
    void EnterInterrupt(uint8_t n, uint16_t returnIp);
    // Sets or clears bits in the FLAGS word of the frame at SS:SP (a service
    // stand-in returns through it with IRET).
    void SetFrameFlag(uint16_t mask, bool on);
    void Stop(const std::string& why);
    uc_err Execute(uint32_t begin, uint64_t until);
    uc_err Finish(uc_err e);   // CS:IP where a service or the budget stopped
    // MachineOptions::tickEvery: the last tick, until it is back where it came in.
    bool insideTick = false;
    uint32_t tickReturn = 0;
    uint16_t tickReturnSp = 0;
    void InstallHooks();
    void OnInterrupt(uint32_t n);
    void OnCode(uint64_t address);
    bool RepeatedStringAt(uint32_t linear) const;
    void OnWrite(uint64_t address, int size);

    Phase phase = Phase::Idle;
    bool stopped = false;            // a service or the budget ended emulation

    std::string stopReason;
    uint16_t stopCs = 0;             // where it was stopped: Unicorn leaves a
    uint32_t stopIp = 0;             // linear address in EIP after a stop
    uint64_t budget = 0;
    uint64_t executed = 0;           // in the current run or delivery
    uint64_t programExecuted = 0;
    uint16_t lastCs = 0;
    // Foreground run: the program's stack, watched through SP.
    uint16_t runSs = 0;
    uint16_t runSp = 0;
    uint16_t lastRunSp = 0;   // SP at the last instruction watched
    uint32_t deepest = 0;
    // Delivery: writes inside the interrupted stack.
    uint32_t lowestStackWrite = 0;
    bool programEntered = false;     // the first instruction outside the BIOS
    uint32_t programTop = 0;         // and the top of its interrupt frame
    bool watchKeyboardEntry = false;
    bool keyboardEntered = false;
    Registers keyboardEntry;
    std::vector<uint32_t> trace;
    // Foreground run: stretches with interrupts off, and a tick inside it.
    bool quiet = false;
    uint64_t runTickAfter = 0;       // 0: none asked for
    bool runTickPending = false;
    bool inRunTick = false;
    bool tickStop = false;           // stopped to enter IRQ 0 at tickCs:tickIp
    uint16_t tickCs = 0;
    uint32_t tickIp = 0;
    uint64_t runTickReturn = 0;
    bool InFreeBlock(uint32_t linear) const;

    // --- bios.cpp: BIOS code, data area, INT 10h and 16h
    void InstallBios();
    void ServiceVideo();
    void ServiceKeyboard();
    void SetMode(uint8_t mode);
    uint16_t ScreenSegment() const;
    uint32_t CellAddress(int column0, int row0) const;
    void Teletype(uint8_t ch);
    std::vector<uint64_t> bells;
    int nestedTicks = 0;

    // --- ports.cpp: I/O ports, speaker, keyboard controller
    uint8_t PortIn(uint16_t port);
    void PortOut(uint16_t port, uint8_t value);
    void UpdateTone();
    void KeyboardReport(uint8_t scan);
    std::vector<PortAccess> ports;
    std::vector<ToneChange> tones;
    std::vector<uint8_t> scanCodes;
    uint8_t port61 = 0x30;
    uint8_t latch60 = 0;
    uint32_t divisor = 0;
    bool divisorSet = false;
    bool expectLowByte = true;
    uint8_t lowByte = 0;
    uint32_t frequency = 0;
    int rebootRequests = 0;
    int eois = 0;

    // --- arena.cpp: DOS memory blocks
    struct Block { uint16_t seg; char kind; uint16_t owner; uint16_t size; };
    Block ReadBlock(uint16_t seg) const;
    void WriteBlock(const Block& b);
    std::vector<Block> Walk(uint16_t from) const;
    void InstallArena();
    // First fit in conventional (high == false) or upper memory; 0 if none.
    uint16_t Allocate(uint16_t paras, uint16_t owner, bool high, uint16_t* largest);
    uint16_t LargestFree(bool high) const;
    void Shrink(uint16_t seg, uint16_t paras);  // seg: the block's data segment
    // Grows the block into the free block after it, if that holds enough;
    // returns `paras` when it did, else the most it could have (unchanged).
    uint16_t Grow(uint16_t seg, uint16_t paras);
    void FreeOwnedBy(uint16_t owner);
    void Coalesce();
    void SetUmbLink(bool linked);
    bool umbLinked = false;
    uint16_t strategy = 0;

    // --- loader.cpp: MZ files, environment, PSP
    bool Load(const std::string& path, const std::string& tail, bool high,
              RunResult* result, Registers* entry);

    // --- dos.cpp: INT 21h, 20h, 27h
    void ServiceDos();
    void EndProgram(RunResult::End end, int code, uint16_t keep);
    void WriteHandle();
    uint16_t currentPsp = layout::kShellPsp;
    RunResult* run = nullptr;        // the run in progress
    bool ended = false;              // it exited or stayed resident
    std::string deliveryOut, deliveryErr;
    int handle1Writes = 0;
    int failNth = 0;
    uint16_t failError = 0;
    int shortNth = 0;

    // --- delivery.cpp: hardware interrupts into the foreground context
    Delivery Deliver(uint8_t vector);
    void CountTick();
    Registers foreground;
    uint64_t ticksDelivered = 0;
    int foreignCount = 0;
};

}  // namespace bench
