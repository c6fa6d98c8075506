// Real-mode memory seen through segment:offset pairs.
//
// The program addresses three kinds of memory the way a DOS program does:
//  - segment 0040h, the BIOS data area (keyboard ring, shift flags);
//  - segment A000h, VGA display memory, reached through the adapter's
//    registers and latches (see vga.h);
//  - "far" data of its own (a pointer shape handed to the mouse driver, a
//    drive parameter block handed back by DOS), which is host memory.
// Host memory gets a segment number the first time FP_SEG sees it, so that a
// driver can take a segment:offset pair from the register record and turn
// it back into the host address with MK_FP.
#pragma once
#include <cstdint>

namespace pc {

constexpr std::uint16_t kBiosDataSeg = 0x0040;
constexpr std::uint16_t kVideoSeg = 0xA000;

// BIOS data area offsets used by the keyboard.
constexpr std::uint16_t kBdaShiftFlags = 0x17;
constexpr std::uint16_t kBdaKbdHead = 0x1A;
constexpr std::uint16_t kBdaKbdTail = 0x1C;
constexpr std::uint16_t kBdaKbdStart = 0x1E;  // first slot of the 16-word ring
constexpr std::uint16_t kBdaKbdEnd = 0x3E;    // one past the last slot

// Bytes and words of real-mode memory. Segment A000h goes through the VGA
// (a read loads the latches); 0040h is the BIOS data area; other segments
// are host blocks registered by FP_SEG. Access outside a known block reads
// 0 and writes nothing.
std::uint8_t peekb(std::uint16_t seg, std::uint16_t off);
void pokeb(std::uint16_t seg, std::uint16_t off, std::uint8_t value);
// count bytes from host memory to seg:off on, as pokeb of each in turn
// (offsets wrap within the segment), the way _fmemcpy fills far memory.
void pokeb_copy(std::uint16_t seg, std::uint16_t off, const std::uint8_t* bytes, unsigned count);
std::uint16_t peek(std::uint16_t seg, std::uint16_t off);
void poke(std::uint16_t seg, std::uint16_t off, std::uint16_t value);

// Far pointers. FP_SEG/FP_OFF give a host address a segment:offset form
// (the block is registered on first use; offset 0 is the address itself);
// MK_FP turns such a pair back into the host address, nullptr if unknown.
std::uint16_t FP_SEG(const void* p);
std::uint16_t FP_OFF(const void* p);
void* MK_FP(std::uint16_t seg, std::uint16_t off);

// Interrupt flag. The machine is single-threaded; these only mark the
// critical sections the program keeps, as on the real machine.
void disable();
void enable();

// I/O ports: 3C4h/3C5h sequencer, 3CEh/3CFh graphics controller,
// 60h keyboard data. A word write to an index port sets index and data;
// inportb gives the port's value, 0 for a port no device answers.
std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);
void outport(std::uint16_t port, std::uint16_t value);

// The BIOS data area itself, for the devices that keep their state in it.
std::uint8_t* bios_data_area();  // 256 bytes

}  // namespace pc
