#include "handler_walk.h"

enum : uint8_t {
    InstructionBudget = 48,   // over all paths
    PathCapacity = 8,
};

// Length of an instruction that passes control straight on, or 0.
static uint8_t PlainLength(uint16_t segment, uint16_t at)
{
    uint8_t op = ReadFar8(segment, at);
    switch (op) {
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F:   // push/pop segment
    case 0x60: case 0x61: case 0x90: case 0x9C: case 0xF8: case 0xF9:              // pusha popa nop pushf clc stc
    case 0xFA: case 0xFB: case 0xFC: case 0xFD:                                    // cli sti cld std
        return 1;
    case 0x3C: case 0xA8:   // cmp al, imm8; test al, imm8
        return 2;
    case 0x3D: case 0xA9:   // cmp ax, imm16; test ax, imm16
        return 3;
    case 0x80:              // cmp ah, imm8 (and the like on a register)
        return ReadFar8(segment, at + 1) >= 0xC0 ? 3 : 0;
    case 0x2E: {            // CS: with a memory operand at a 16-bit displacement
        uint8_t second = ReadFar8(segment, at + 1), modrm = ReadFar8(segment, at + 2);
        if ((modrm & 0xC7) != 0x06)
            return 0;
        bool test = (modrm & 0x38) == 0;   // F6h/F7h /0 takes an immediate, the others none
        if (second == 0x80 || second == 0x83 || (second == 0xF6 && test))   // cmp/test [cs:x], imm8
            return 6;
        if (second == 0x81 || (second == 0xF7 && test))
            return 7;
        if (second == 0xFE || (second == 0xFF && (modrm & 0x38) <= 0x08))   // inc/dec [cs:x]
            return 5;
        return 0;
    }
    default:
        if (op >= 0x50 && op <= 0x5F)   // push/pop register
            return 1;
        if (op >= 0xB0 && op <= 0xB7)   // mov r8, imm8
            return 2;
        if (op >= 0xB8 && op <= 0xBF)   // mov r16, imm16
            return 3;
        return 0;
    }
}

bool HandlerReaches(FarPointer entry, bool (*reached)(FarPointer target))
{
    const uint16_t segment = entry.segment;
    uint16_t paths[PathCapacity];
    uint8_t pathCount = 0, budget = InstructionBudget;
    paths[pathCount++] = entry.offset;
    while (pathCount) {
        uint16_t at = paths[--pathCount];
        while (budget) {
            --budget;
            uint8_t op = ReadFar8(segment, at);
            if (op == 0xEA || op == 0x9A) {   // jmp/call far seg:off
                if (reached(FarPointer{ReadFar16(segment, at + 1), ReadFar16(segment, at + 3)}))
                    return true;
                if (op == 0xEA)
                    break;
                at += 5;
                continue;
            }
            if (op == 0x2E && ReadFar8(segment, at + 1) == 0xFF) {
                uint8_t modrm = ReadFar8(segment, at + 2);
                if (modrm == 0x2E || modrm == 0x1E) {   // jmp/call far [cs:x]
                    uint16_t x = ReadFar16(segment, at + 3);
                    if (reached(FarPointer{ReadFar16(segment, x), ReadFar16(segment, x + 2)}))
                        return true;
                    if (modrm == 0x2E)
                        break;
                    at += 5;
                    continue;
                }
            }
            if (op == 0xEB) {
                at += 2 + (int8_t)ReadFar8(segment, at + 1);
                continue;
            }
            if (op == 0xE9) {
                at += 3 + ReadFar16(segment, at + 1);
                continue;
            }
            if ((op >= 0x70 && op <= 0x7F) || op == 0xE3) {
                if (pathCount < PathCapacity)
                    paths[pathCount++] = (uint16_t)(at + 2 + (int8_t)ReadFar8(segment, at + 1));
                at += 2;
                continue;
            }
            uint8_t n = PlainLength(segment, at);
            if (!n)
                break;
            at += n;
        }
    }
    return false;
}
