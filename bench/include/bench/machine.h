// An emulated PC with DOS for tests: loads real MZ .EXE files into a DOS
// memory arena, runs them on Unicorn in real mode and delivers timer and
// keyboard interrupts through the vector table, measuring each delivery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The model DOS's own data, in segment kModelDosSegment from the list of
// lists (offset kModelListOfLists) on: the NUL device header at 22h in
// the list heads the device chain, followed by a CON header; and a table
// of far pointers into DOS, as SHARE finds in MS-DOS's data and points at
// itself.
constexpr uint16_t kModelDosSegment = 0x0080;
constexpr uint16_t kModelListOfLists = 0x0026;
constexpr uint16_t kModelNulDevice = kModelListOfLists + 0x22;
constexpr uint16_t kModelConDevice = 0x0090;
constexpr uint16_t kModelShareTable = 0x00B0;
constexpr uint16_t kModelShareEntries = 8;

struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint16_t cs = 0, ds = 0, es = 0, fs = 0, gs = 0, ss = 0;
    uint32_t eip = 0;
    uint16_t flags = 0;
};

struct RunResult {
    enum class End { Exited, Resident, Hung, Fault } end = End::Fault;
    int exitCode = -1;
    uint16_t psp = 0;
    uint16_t keptParagraphs = 0;
    uint16_t blockParagraphs = 0;  // PSP block as DOS gave it, header not counted
    uint16_t largestBlockParagraphs = 0;  // the most it grew to while it ran (INT 21h 4Ah)
    uint16_t environment = 0;      // the environment's segment as the loader gave it
    uint16_t environmentParagraphs = 0;
    std::string out, err;          // bytes written to handles 1 and 2
    std::string fault;             // what went wrong (Fault, Hung)
    uint64_t instructions = 0;
    // The deepest the program's stack went below its top: the highest SP
    // seen so far on the program's stack segment (the initial one, or one
    // the program switched up to), less SP.
    uint32_t deepestStackUse = 0;
    uint32_t ticksDuringRun = 0;   // IRQ 0s that MachineOptions::tickEvery delivered
    // Blocks the program took with INT 21h 48h while it ran (segment and
    // paragraphs), and the segment of the one it moved its stack into (0 if
    // none): the stack watch above follows it there.
    struct Allocation { uint16_t segment, paragraphs; };
    std::vector<Allocation> allocations;
    uint16_t stackMovedTo = 0;

    // Stretches of the run that executed with interrupts disabled (IF clear
    // before each instruction, BIOS and DOS stand-ins included), in order,
    // with the bytes of the vector table written inside each.
    struct QuietStretch { uint64_t start, instructions; uint32_t vectorBytes; };
    std::vector<QuietStretch> interruptsOff;
    uint32_t vectorBytesWithInterruptsOn = 0;
    // Every INT 21h call: the instruction count at the call, AX, BX and ES.
    struct DosCallRecord { uint64_t at; uint16_t ax, bx, es; };
    std::vector<DosCallRecord> dosCalls;
    // TickDuringNextRun: when IRQ 0 came (instruction count), and the first
    // address at which it ran code inside a free memory block ("" if none).
    bool tickDelivered = false;
    uint64_t tickAt = 0;
    std::string tickRanInFreeMemory;
};

// One hardware interrupt delivered into the foreground context.
struct Delivery {
    Registers before, after;
    bool registersPreserved = false;
    std::string differences;            // e.g. "EAX 11112222->11112200"
    uint64_t instructions = 0;          // everything executed during the delivery
    uint64_t programInstructions = 0;   // those with CS != F000h
    uint32_t stackBytes = 0;            // bytes used on the interrupted stack, frame included
    // The same counted from where the program's handler was entered, its
    // own interrupt frame included: without what the BIOS stand-ins pushed
    // before (the IRQ 0 frame of a tick).
    uint32_t programStackBytes = 0;
    bool completed = false;
    std::string problem;
    // INT 09h only: the BIOS keyboard stand-in was reached, with these registers.
    bool biosKeyboardEntered = false;
    Registers biosKeyboardEntry;
    std::string out, err;               // anything written to handles 1 and 2 meanwhile
};

struct ArenaEntry { uint16_t segment; char kind; uint16_t owner; uint16_t size; };
struct PortAccess { uint64_t tick; uint16_t port; bool write; uint8_t value; };
struct ToneChange { uint64_t tick; uint32_t frequency; };
struct WriteRange { uint32_t begin, end; };
struct FarPtr { uint16_t offset, segment; };

struct MachineOptions {
    bool upperMemory = false;               // an upper-memory chain at C800h
    bool tickInsideKeyboardService = false; // IRQ 0 nests inside INT 16h
    uint64_t instructionBudget = 5000000;   // per run
    uint64_t deliveryBudget = 100000;       // per delivery
    // While a program runs: IRQ 0 every this many instructions whenever
    // interrupts are enabled (0: never).  The tick count stays as it is.
    uint32_t tickEvery = 0;
};

class Machine {
public:
    explicit Machine(MachineOptions options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Loads and runs a program until it exits, stays resident, hangs or faults.
    RunResult Run(const std::string& exePath, const std::string& commandTail = "");
    // The same, with the program block taken from upper memory.
    RunResult RunHigh(const std::string& exePath, const std::string& commandTail = "");

    // IRQ 0 in the middle of the next run, at the first instruction from
    // number `afterInstructions` on at which interrupts are enabled, as the
    // timer would raise it; it runs through the vector table as it is then.
    void TickDuringNextRun(uint64_t afterInstructions);

    Delivery Tick();                 // count one BIOS tick, then IRQ 0
    Delivery TickAt(uint32_t count); // set the count, then IRQ 0
    Delivery Key(uint8_t scanCode);  // latch the scan code, then IRQ 1

    // General registers, DS, ES, FS, GS and flags of the interrupted program.
    void SetForegroundRegisters(const Registers&);

    uint32_t TickCount() const;
    void SetTickCount(uint32_t);
    uint8_t ShiftFlags() const;
    void SetShiftFlags(uint8_t);

    uint8_t Read8(uint32_t linear) const;
    uint16_t Read16(uint32_t linear) const;
    uint32_t Read32(uint32_t linear) const;
    void Write8(uint32_t linear, uint8_t);
    void Write16(uint32_t linear, uint16_t);
    std::string ReadBytes(uint32_t linear, size_t count) const;
    void WriteBytes(uint32_t linear, const std::string&);

    // Text screen of the current mode; column and row 1-based.
    uint8_t ScreenChar(int column, int row) const;
    uint8_t ScreenAttr(int column, int row) const;
    std::string ScreenRow(int row) const;
    uint8_t CursorColumn() const;  // 0-based, from the BIOS data area
    uint8_t CursorRow() const;
    void SetVideoMode(uint8_t mode);
    uint8_t VideoMode() const;

    FarPtr Vector(uint8_t n) const;
    void SetVectorRaw(uint8_t n, FarPtr);

    std::vector<ArenaEntry> Arena() const;  // includes the upper part while linked
    uint16_t FirstArenaSegment() const;

    // Fault injection for writes to handle 1, counted per run from 1.
    void FailWrite(int nth, uint16_t dosError);
    void ShortWrite(int nth);

    uint8_t Port61() const;
    void SetPort61(uint8_t);
    const std::vector<PortAccess>& Ports() const;
    void ClearPorts();
    const std::vector<ToneChange>& Tones() const;
    uint32_t CurrentFrequency() const;
    const std::vector<uint8_t>& ScanCodesReceived() const;
    int RebootRequests() const;
    const std::vector<uint64_t>& Bells() const;
    int EndsOfInterrupt() const;  // EOI commands written to port 20h

    int NestedTicks() const;
    bool UmbLinked() const;

    // A handler of another program on INT 1Ch that reports its id and chains.
    void InstallForeignTickHandler(uint8_t id);
    // Latest delivery: foreign ids (< 100h) and code segments entered.
    const std::vector<uint32_t>& TickTrace() const;

    const std::vector<WriteRange>& Writes() const;
    void ClearWrites();

    uint64_t TicksDelivered() const;
    const std::vector<std::string>& Log() const;  // unknown services and ports

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
