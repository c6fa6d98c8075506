// The drive queries a program makes through software interrupts: BIOS disk
// 13h function 08h, DOS 21h IOCTL 4408h/4409h and function 32h, and the
// CD-ROM extension on the multiplex interrupt 2Fh.
#include <cstring>

#include "dos/internal/dos_state.h"
#include "pc/intr.h"
#include "pc/memory.h"

namespace pc {

using namespace dosi;

namespace {

constexpr std::uint16_t kCdromPresent = 0xADAD;
constexpr std::uint16_t kCdromServes = 0x5AD8;  // any non-zero AX

// Carry clear means success to the caller, carry set an error with its code in AX.
void ok(REGPACK& r) { r.r_flags &= static_cast<std::uint16_t>(~kCarry); }

void error(REGPACK& r, std::uint16_t code) {
  r.r_ax = code;
  r.r_flags |= kCarry;
}

// The drive a DOS call names: 0 the current one, 1 = A:; -1 when unmapped.
int dos_drive(unsigned number) {
  // Number 3 gives index 2, drive C:. The range is checked before the map is read.
  int d = number == 0 ? state().current : static_cast<int>(number) - 1;
  return d >= 0 && d < kDrives && state().drives[d].mapped ? d : -1;
}

bool networked(const Drive& d) { return d.remote || d.cdrom; }

void bios_disk(REGPACK& r) {
  unsigned dl = r.r_dx & 0xFF;
  // DL counts from 0 for A:, unlike the DOS calls, so dos_drive is not used. The error puts 01h in
  // AH, where the BIOS returns its status.
  if ((r.r_ax >> 8) != 0x08 || dl >= kDrives || !state().drives[dl].mapped || !state().drives[dl].removable) {
    error(r, 0x0100);
    return;
  }
  const Drive& d = state().drives[dl];
  r.r_ax = 0;
  // BL gets the diskette type, 4 if the drive has none set; BH is kept.
  r.r_bx = static_cast<std::uint16_t>((r.r_bx & 0xFF00) | (d.floppy ? d.floppy : 4));
  ok(r);
}

void ioctl(REGPACK& r) {
  int drive = dos_drive(r.r_bx & 0xFF);
  unsigned func = r.r_ax & 0xFF;
  // Tested before the drive, so an unknown subfunction gives the same error on any drive.
  if (func != 0x08 && func != 0x09) return error(r, kErrInvalidFunction);
  if (drive < 0) return error(r, kErrInvalidDrive);
  const Drive& d = state().drives[drive];
  if (func == 0x08) {
    if (d.ioctl == Drive::Unsupported || networked(d)) return error(r, kErrInvalidFunction);
    // AX is 0 for removable and 1 for fixed; below, bit 12 of DX marks a remote drive.
    r.r_ax = d.removable ? 0 : 1;
  } else {
    if (d.ioctl == Drive::Failing) return error(r, kErrInvalidFunction);
    r.r_dx = networked(d) ? 0x1000 : 0;
  }
  ok(r);
}

// Drive parameter blocks, one per drive, handed out by address.
std::uint8_t dpbs[kDrives][33];

void drive_parameters(REGPACK& r) {
  int drive = dos_drive(r.r_dx & 0xFF);
  // AL is FFh, failure, until the block is complete, so the early return needs nothing more.
  r.r_ax = static_cast<std::uint16_t>(r.r_ax | 0xFF);
  if (drive < 0 || networked(state().drives[drive]) || gate(drive, Op::Query, "") == Go::Fail) return;
  const Drive& d = state().drives[drive];
  Geometry g = geometry(d);
  std::uint8_t* b = dpbs[drive];
  std::memset(b, 0, sizeof dpbs[drive]);
  // Two bytes per cluster, rounded up to whole sectors; before the data come the boot sector, two
  // FATs and 32 directory sectors. 1000 clusters give fat = 2511 / 512 = 4 and data = 1 + 8 + 32 =
  // 41.
  unsigned fat = (g.total * 2 + 511) / 512, data = 1 + 2 * fat + 32;
  unsigned shift = 0;
  while ((1u << shift) < g.spc) ++shift;
  // Pairs of offset and value. Cluster numbers start at 2, so the highest is total + 1.
  const unsigned words[][2] = {{2, 512}, {6, 1}, {9, 512}, {11, data}, {13, g.total + 1}, {15, fat}, {17, 1 + 2 * fat}};
  for (const auto& [at, value] : words) {
    b[at] = static_cast<std::uint8_t>(value);
    b[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  b[0] = static_cast<std::uint8_t>(drive);
  // The mask for a sector within a cluster: 8 sectors give 7, with a shift of 3.
  b[4] = static_cast<std::uint8_t>(g.spc - 1);
  b[5] = static_cast<std::uint8_t>(shift);
  b[8] = 2;
  b[0x17] = d.removable ? 0xF0 : 0xF8;
  r.r_ds = FP_SEG(b);
  r.r_bx = FP_OFF(b);
  r.r_ax &= 0xFF00;
}

void dos_call(REGPACK& r) {
  switch (r.r_ax >> 8) {
    case 0x44:
      ioctl(r);
      break;
    case 0x32:
      drive_parameters(r);
      break;
    default:
      error(r, kErrInvalidFunction);
  }
}

void multiplex(REGPACK& r) {
  int count = 0, first = -1;
  for (int d = 0; d < kDrives; ++d) {
    if (!state().drives[d].mapped || !state().drives[d].cdrom) continue;
    if (first < 0) first = d;
    ++count;
  }
  if (count == 0) return;  // no extension: the call changes nothing
  // CX is the first CD-ROM drive, 0 for A:.
  if (r.r_ax == 0x1500) {
    r.r_bx = static_cast<std::uint16_t>(count);
    r.r_cx = static_cast<std::uint16_t>(first);
  } else if (r.r_ax == 0x150B) {
    bool serves = r.r_cx < kDrives && state().drives[r.r_cx].mapped && state().drives[r.r_cx].cdrom;
    r.r_ax = serves ? kCdromServes : 0;
    // Set even when the drive is not served, to show that the extension is there.
    r.r_bx = kCdromPresent;
  }
}

}  // namespace

namespace dosi {

void install_interrupts() {
  set_interrupt_handler(0x13, bios_disk);
  set_interrupt_handler(0x21, dos_call);
  set_interrupt_handler(0x2F, multiplex);
}

}  // namespace dosi

}  // namespace pc
