// DOS services: the INT 21h dispatcher, program ends (INT 20h, 27h, 21h/31h
// and 4Ch) and output to the standard handles with fault injection.
#include "impl.h"

#include <cstdio>

namespace bench {

using namespace layout;

namespace {
// Serves the guest's DOS calls by reading its registers, acting on emulated memory and host-side
// records, and leaving results in registers. Success or failure goes into the FLAGS word of the
// interrupt frame, because the IRET that ends the service would overwrite a carry set in the live
// flags. ServiceDos dispatches on AH and passes handle writes to WriteHandle and program ends to
// EndProgram. The phase decides whether output belongs to the foreground run or to an interrupt
// delivery, and a program may end only in the former.
constexpr uint16_t kCarry = 0x0001;
}

void Machine::Impl::EndProgram(RunResult::End end, int code, uint16_t keep)
{
    if (phase != Phase::Run || ended) {
        char line[80];
        std::snprintf(line, sizeof line, "a program ended (AH=%02Xh) inside an interrupt",
                      unsigned(Reg(UC_X86_REG_AH)));
        Stop(line);
        return;
    }
    uint16_t psp = currentPsp;
    // Load stored the parent at offset 16h. It is read before the program's memory is released,
    // then becomes the current PSP again.
    uint16_t parent = R16(Linear(psp, 0x16));
    run->end = end;
    run->exitCode = code;
    if (end == RunResult::End::Resident) {
        // The minimum is applied first and the block size last, so the size wins: a request for 2
        // paragraphs keeps 6, and one for 200h in a 100h block keeps 100h.
        if (keep < 6)
            keep = 6;  // DOS keeps at least the PSP's first 96 bytes
        uint16_t have = ReadBlock(uint16_t(psp - 1)).size;
        if (keep > have)
            keep = have;  // the block cannot grow here
        Shrink(psp, keep);
        run->keptParagraphs = keep;
    } else {
        // Load made the PSP the owner of both blocks, and AH=48h gives new blocks the current PSP
        // as owner, so one call by owner releases them together.
        FreeOwnedBy(psp);  // program block and environment
    }
    currentPsp = parent;
    // Marks a regular end, as opposed to a Stop with a reason, and makes a second attempt to end
    // take the error path above.
    ended = true;
    uc_emu_stop(uc);
}

void Machine::Impl::WriteHandle()
{
    uint16_t handle = uint16_t(Reg(UC_X86_REG_BX));
    uint16_t count = uint16_t(Reg(UC_X86_REG_CX));
    uint32_t from = Linear(uint16_t(Reg(UC_X86_REG_DS)), uint16_t(Reg(UC_X86_REG_DX)));
    if (handle != 1 && handle != 2) {
        SetReg(UC_X86_REG_AX, 6);  // invalid handle
        SetFrameFlag(kCarry, true);
        return;
    }
    if (handle == 1 && phase == Phase::Run) {
        // Counted before the comparisons, so the first write is number 1 and a failNth or shortNth
        // of 0 matches nothing. Writes of zero bytes count as well.
        ++handle1Writes;
        // The failing write produces no output. It is tested before the short write, so it wins if
        // both name the same call.
        if (handle1Writes == failNth) {
            SetReg(UC_X86_REG_AX, failError);
            SetFrameFlag(kCarry, true);
            return;
        }
        // Asked for 10 bytes, the call writes 9 and returns AX=9 with carry clear, so the guest
        // notices only by comparing AX with CX. The count > 0 test keeps zero from wrapping to
        // 65535.
        if (handle1Writes == shortNth && count > 0)
            --count;  // a full disk: one byte less than asked
    }
    std::string bytes = RBytes(from, count);
    if (phase == Phase::Run)
        (handle == 1 ? run->out : run->err) += bytes;
    else
        (handle == 1 ? deliveryOut : deliveryErr) += bytes;
    SetReg(UC_X86_REG_AX, count);
    SetFrameFlag(kCarry, false);
}

void Machine::Impl::ServiceDos()
{
    uint8_t ah = uint8_t(Reg(UC_X86_REG_AH));
    uint8_t al = uint8_t(Reg(UC_X86_REG_AL));
    auto ok = [&] { SetFrameFlag(kCarry, false); };
    auto error = [&](uint16_t code) {
        SetReg(UC_X86_REG_AX, code);
        SetFrameFlag(kCarry, true);
    };
    auto text = [&](const std::string& s) {
        std::string& to = phase == Phase::Run ? run->out : deliveryOut;
        to += s;
    };
    // Recorded before dispatch, while the registers still hold the caller's arguments; the
    // services below overwrite them.
    if (phase == Phase::Run)
        run->dosCalls.push_back({executed, uint16_t(Reg(UC_X86_REG_AX)), uint16_t(Reg(UC_X86_REG_BX)),
                                 uint16_t(Reg(UC_X86_REG_ES))});
    switch (ah) {
    case 0x02:  // character output
        text(std::string(1, char(Reg(UC_X86_REG_DL))));
        break;
    case 0x09: {  // string output, up to '$'
        uint32_t at = Linear(uint16_t(Reg(UC_X86_REG_DS)), uint16_t(Reg(UC_X86_REG_DX)));
        std::string s;
        // The limit of 65536 characters ends the loop when no '$' is found.
        for (int i = 0; i < 0x10000 && R8(at + i) != '$'; ++i)
            s += char(R8(at + i));
        text(s);
        break;
    }
    case 0x25:  // set interrupt vector
        // Each vector takes four bytes, offset first and then segment: vector 1Ch has its offset
        // at 70h and its segment at 72h.
        W16(al * 4u, uint16_t(Reg(UC_X86_REG_DX)));
        W16(al * 4u + 2, uint16_t(Reg(UC_X86_REG_DS)));
        break;
    case 0x30:  // get DOS version: 5.0
        SetReg(UC_X86_REG_AX, 0x0005);
        SetReg(UC_X86_REG_BX, 0);
        SetReg(UC_X86_REG_CX, 0);
        break;
    case 0x31:  // keep resident
        EndProgram(RunResult::End::Resident, al, uint16_t(Reg(UC_X86_REG_DX)));
        break;
    case 0x35:  // get interrupt vector
        SetReg(UC_X86_REG_BX, R16(al * 4u));
        SetReg(UC_X86_REG_ES, R16(al * 4u + 2));
        break;
    case 0x40:  // write to a handle
        WriteHandle();
        break;
    case 0x48: {  // allocate memory
        uint16_t largest = 0;
        // On failure the caller gets error 8 in AX and the largest available size in BX, so an
        // oversized request doubles as a query.
        uint16_t seg = Allocate(uint16_t(Reg(UC_X86_REG_BX)), currentPsp, false, &largest);
        if (seg) {
            SetReg(UC_X86_REG_AX, seg);
            // BX still holds the requested size here. Blocks taken while another PSP is current
            // are left out of the run's record.
            if (run && currentPsp == run->psp)
                run->allocations.push_back({seg, uint16_t(Reg(UC_X86_REG_BX))});
            ok();
        } else {
            error(8);
            SetReg(UC_X86_REG_BX, largest);
        }
        break;
    }
    case 0x49: {  // free memory
        uint16_t seg = uint16_t(Reg(UC_X86_REG_ES));
        // The header lies one paragraph below the data segment the caller passes. A kind other
        // than 'M' or 'Z' means there is no block there, and nothing is changed.
        Block b = ReadBlock(uint16_t(seg - 1));
        if (b.kind != 'M' && b.kind != 'Z') {
            error(9);  // invalid block
            break;
        }
        // Owner 0 marks the block free; Coalesce then runs so that adjacent free blocks can serve
        // a larger request.
        b.owner = 0;
        WriteBlock(b);
        Coalesce();
        ok();
        break;
    }
    case 0x4A: {  // resize memory block
        uint16_t seg = uint16_t(Reg(UC_X86_REG_ES));
        uint16_t want = uint16_t(Reg(UC_X86_REG_BX));
        Block b = ReadBlock(uint16_t(seg - 1));
        if (b.kind != 'M' && b.kind != 'Z') {
            error(9);
        } else if (want > b.size) {
            // Growing from 100h to 180h succeeds only if Grow returns 180h. If it returns 140h,
            // the block keeps its old size and the caller gets error 8 with BX=140h.
            uint16_t most = Grow(seg, want);
            if (most == want) {
                // Tracks the peak size of the program's own block; later shrinking does not lower
                // it.
                if (run && seg == currentPsp && want > run->largestBlockParagraphs)
                    run->largestBlockParagraphs = want;
                ok();
            } else {
                error(8);
                SetReg(UC_X86_REG_BX, most);
            }
        } else {
            Shrink(seg, want);
            ok();
        }
        break;
    }
    case 0x4C:  // terminate with a return code
        EndProgram(RunResult::End::Exited, al, 0);
        break;
    case 0x50:  // set current PSP
        currentPsp = uint16_t(Reg(UC_X86_REG_BX));
        break;
    case 0x51:  // get current PSP
    case 0x62:
        SetReg(UC_X86_REG_BX, currentPsp);
        break;
    case 0x52:  // list of lists
        // ES:BX becomes 0080:0026; callers find the first arena header's segment in the word just
        // below, at 0080:0024.
        SetReg(UC_X86_REG_ES, kDosSegment);
        SetReg(UC_X86_REG_BX, kLolOffset);
        break;
    case 0x58:  // allocation strategy and upper-memory link
        switch (al) {
        case 0x00:
            SetReg(UC_X86_REG_AX, strategy);
            ok();
            break;
        case 0x01:
            strategy = uint16_t(Reg(UC_X86_REG_BX));
            ok();
            break;
        case 0x02:
            SetReg(UC_X86_REG_AL, umbLinked ? 1 : 0);
            ok();
            break;
        case 0x03:
            if (!opt.upperMemory) {
                error(1);
                break;
            }
            // Any nonzero BX links upper memory, and zero unlinks it.
            SetUmbLink(Reg(UC_X86_REG_BX) != 0);
            ok();
            break;
        default:
            error(1);
        }
        break;
    default: {
        char line[64];
        std::snprintf(line, sizeof line, "INT 21h AH=%02Xh AL=%02Xh not handled", ah, al);
        // An unknown call is logged and fails with error 1, but emulation goes on, so the guest
        // can handle the refusal.
        log.push_back(line);
        error(1);
    }
    }
}

}  // namespace bench
