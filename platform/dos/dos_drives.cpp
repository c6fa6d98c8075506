// The drives: their geometry, free space and boot sectors.
#include <algorithm>
#include <cstring>

#include "dos/internal/dos_state.h"

namespace pc {

using namespace dosi;

namespace {

// Turns a drive's byte counts, taken from its quota or from the host folder, into FAT16-style
// cluster counts that fit in 16 bits. Free-space queries and the made-up boot sector both go
// through geometry(), so they describe the same disk. Callers check the drive number and mapping
// first, then pass the drive's gate before anything is computed.
constexpr unsigned kSector = 512;

}  // namespace

namespace dosi {

Geometry geometry(const Drive& d) {
  std::uint64_t total = 0, avail = 0;
  if (d.quota >= 0) {
    total = static_cast<std::uint64_t>(d.quota);
    // Room can have gone below zero; unclamped, the cast would make it an enormous free space.
    avail = static_cast<std::uint64_t>(std::max(0LL, d.room));
  } else if (!hostfs::space(d.root, &total, &avail)) {
    total = avail = 0;
  }
  Geometry g;
  g.spc = d.spc;
  // Without a fixed cluster size, sectors per cluster double until the count fits 16 bits:
  // 104857600 bytes give 204800, 102400, then 51200 clusters, so spc ends at 4. At 64 the doubling
  // stops and the count is capped below.
  if (g.spc == 0)
    for (g.spc = 1; g.spc < 64 && total / (kSector * g.spc) > 65535;) g.spc *= 2;
  std::uint64_t cluster = kSector * g.spc;
  g.total = static_cast<unsigned>(std::min<std::uint64_t>(65535, total / cluster));
  g.avail = static_cast<unsigned>(std::min<std::uint64_t>(g.total, avail / cluster));
  return g;
}

}  // namespace dosi

void getdfree(unsigned char drive, dfree* df) {
  *df = dfree{0, 0, kSector, 0xFFFF};
  int d = drive == 0 ? state().current : drive - 1;
  if (d < 0 || d >= kDrives || !state().drives[d].mapped) {
    fail(kErrInvalidDrive);
    return;
  }
  Go go = gate(d, Op::Query, "");
  if (go == Go::Fail) return;
  Geometry g = go == Go::Skip ? Geometry{} : geometry(state().drives[d]);
  df->df_avail = g.avail;
  df->df_total = g.total;
  df->df_sclus = g.spc;
}

namespace {

void put16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

// A FAT boot sector for the drive: its OEM name and BIOS parameter block.
void boot_sector(const Drive& d, std::uint8_t* s) {
  Geometry g = geometry(d);
  std::memset(s, 0, kSector);
  s[0] = 0xEB, s[1] = 0x3C, s[2] = 0x90;
  std::memset(s + 3, ' ', 8);
  std::memcpy(s + 3, d.oem.data(), std::min<std::size_t>(d.oem.size(), 8));
  put16(s + 11, kSector);
  s[13] = static_cast<std::uint8_t>(g.spc);
  put16(s + 14, 1);  // reserved sectors
  s[16] = 2;         // FATs
  put16(s + 17, 512);
  std::uint32_t sectors = g.total * g.spc;
  // 51200 clusters of 4 make 204800 sectors (0x32000), stored as 0x2000 and 3 in the 32-bit field;
  // the 16-bit one stays zero.
  if (sectors < 0x10000) {
    put16(s + 19, sectors);
  } else {
    put16(s + 32, sectors & 0xFFFF);
    put16(s + 34, sectors >> 16);
  }
  s[21] = d.removable ? 0xF0 : 0xF8;
  put16(s + 22, (g.total * 2 + kSector - 1) / kSector);
  put16(s + 24, 63);
  put16(s + 26, 255);
  s[36] = d.removable ? 0x00 : 0x80;
  s[38] = 0x29;
  std::memcpy(s + 43, "NO NAME    FAT16   ", 19);
  s[510] = 0x55, s[511] = 0xAA;
}

}  // namespace

int absread(int drive, int nsects, long lsect, void* buf) {
  if (drive < 0 || drive >= kDrives || !state().drives[drive].mapped) return fail(kErrInvalidDrive);
  const Drive& d = state().drives[drive];
  if (d.remote || d.cdrom || nsects < 0 || lsect < 0) return fail(kErrInvalidFunction);
  Go go = gate(drive, Op::Read, "");
  // An ignored critical error reports success and leaves buf untouched.
  if (go != Go::On) return go == Go::Fail ? -1 : 0;
  auto* out = static_cast<std::uint8_t*>(buf);
  for (int i = 0; i < nsects; ++i) {
    std::uint8_t* sector = out + static_cast<std::size_t>(i) * kSector;
    // Only sector 0 has contents; the others read as zeros.
    if (lsect + i == 0)
      boot_sector(d, sector);
    else
      std::memset(sector, 0, kSector);
  }
  return 0;
}

}  // namespace pc
