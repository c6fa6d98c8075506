// Drive queries through the software interrupts, free space and the boot
// sector, for every drive setting.
#include <cstring>

#include "dos_fixture.h"
#include "pc/intr.h"
#include "pc/memory.h"

namespace dostest {
namespace {

using DriveTest = DosTest;

// The raw answers a program gets for one drive (0 = A:).
struct Answers {
  // The fields keep errors apart from values: a set carry flag means the matching value holds no
  // answer, or an error code in the case of removable_ax.
  bool bios_carry;
  int bios_type;
  bool removable_carry;
  int removable_ax;
  bool remote_carry;
  bool remote;
  // Any byte from 0 to 255 could be a real answer, so the marker for a missing block lies outside
  // that range.
  int dpb_spc_minus_1;  // -1: no block
  bool cd_present;
  bool cd_serves;
  std::string oem;  // "" when absread fails
};

// Puts each question through the registers as a DOS program would. Drive numbering differs by
// call: interrupt 13h, function 150Bh and absread count A: as 0, while 4408h, 4409h and 32h count
// it as 1, hence the drive + 1. The register block is cleared between calls so that no answer can
// be a leftover of the one before.
Answers ask(int drive) {
  Answers a{};
  pc::REGPACK r{};
  r.r_ax = 0x0800;
  r.r_dx = static_cast<std::uint16_t>(drive);
  pc::intr(0x13, &r);
  a.bios_carry = r.r_flags & pc::kCarry;
  a.bios_type = r.r_bx & 0xFF;
  r = {};
  r.r_ax = 0x4408;
  r.r_bx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(0x21, &r);
  a.removable_carry = r.r_flags & pc::kCarry;
  a.removable_ax = r.r_ax;
  r = {};
  r.r_ax = 0x4409;
  r.r_bx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(0x21, &r);
  a.remote_carry = r.r_flags & pc::kCarry;
  // Bit 12 of DX marks a remote drive.
  a.remote = r.r_dx & 0x1000;
  r = {};
  r.r_ax = 0x3200;
  r.r_dx = static_cast<std::uint16_t>(drive + 1);
  pc::intr(0x21, &r);
  const auto* dpb = static_cast<const std::uint8_t*>(pc::MK_FP(r.r_ds, r.r_bx));
  // AL is 0 when DOS hands out a parameter block, whose byte 4 is the sectors per cluster less
  // one: 8 sectors read as 7.
  a.dpb_spc_minus_1 = (r.r_ax & 0xFF) == 0 && dpb ? dpb[4] : -1;
  r = {};
  r.r_ax = 0x150B;
  r.r_cx = static_cast<std::uint16_t>(drive);
  pc::intr(0x2F, &r);
  // BX tells that the CD-ROM extension is there at all, AX whether it serves this drive. Without
  // the extension AX keeps 150Bh, so cd_serves is true then and means something only together with
  // cd_present.
  a.cd_present = r.r_bx == 0xADAD;
  a.cd_serves = r.r_ax != 0;
  std::uint8_t sector[512] = {};
  // The OEM name is 8 bytes at offset 3 of the boot sector, padded and without a terminator, so
  // the length is given.
  if (pc::absread(drive, 1, 0, sector) == 0) a.oem.assign(reinterpret_cast<char*>(sector) + 3, 8);
  return a;
}

// The installer's drive kinds, -1 to 6, from the raw answers.
int kind(const Answers& a) {
  if (a.remote_carry) return -1;
  // This must come before the removable test: remote drives also fail function 4408h with error 1
  // and would otherwise end as -1 or 4. A remote drive counts as 6 only if the extension is
  // present but serves some other drive.
  if (a.remote) return a.cd_present && !a.cd_serves ? 6 : 2;
  // Only the first 7 characters are compared because the name comes back padded to 8.
  if (a.removable_carry) return a.removable_ax == 1 && a.oem.compare(0, 7, "K_K_VOL") == 0 ? 4 : -1;
  if (a.removable_ax == 0) {
    // A drive the BIOS does not know counts as type 1 and so gives kind 0, like type 2; any other
    // type gives 1.
    int type = a.bios_carry ? 1 : a.bios_type;
    return type == 1 || type == 2 ? 0 : 1;
  }
  // Zero means one sector per cluster. A missing block (-1) falls to 3 with the larger clusters.
  return a.dpb_spc_minus_1 == 0 ? 5 : 3;
}

TEST_F(DriveTest, EveryDriveKindComesFromADriveSetting) {
  struct Case {
    const char* options;     // for D:
    // Kind 6 needs a second drive: D: with ",remote" is 2 alone, and 6 once a CD-ROM on E: brings
    // in the extension.
    const char* other = "";  // for E:, "" = unmapped
    int kind;
    bool removable_carry = false;
    int removable_ax;
    bool remote = false;
    // -2 leaves the value unchecked, while -1 expects that there is no block.
    int dpb_spc_minus_1;
  } cases[] = {
      {.options = ",ioctl=failing", .kind = -1, .removable_ax = 1, .dpb_spc_minus_1 = -2},
      {.options = ",floppy=2", .kind = 0, .removable_ax = 0, .dpb_spc_minus_1 = -2},
      {.options = ",floppy=1,empty", .kind = 0, .removable_ax = 0, .dpb_spc_minus_1 = -2},
      {.options = ",floppy=4", .kind = 1, .removable_ax = 0, .dpb_spc_minus_1 = -2},
      {.options = ",empty", .kind = 1, .removable_ax = 0, .dpb_spc_minus_1 = -2},
      {.options = ",cdrom",
       .kind = 2,
       .removable_carry = true,
       .removable_ax = 1,
       .remote = true,
       .dpb_spc_minus_1 = -1},
      {.options = ",remote",
       .kind = 2,
       .removable_carry = true,
       .removable_ax = 1,
       .remote = true,
       .dpb_spc_minus_1 = -1},
      {.options = ",spc=8", .kind = 3, .removable_ax = 1, .dpb_spc_minus_1 = 7},
      {.options = ",ioctl=unsupported,oem=K_K_VOL",
       .kind = 4,
       .removable_carry = true,
       .removable_ax = 1,
       .dpb_spc_minus_1 = -2},
      {.options = ",ioctl=unsupported", .kind = -1, .removable_carry = true, .removable_ax = 1, .dpb_spc_minus_1 = -2},
      {.options = ",spc=1", .kind = 5, .removable_ax = 1, .dpb_spc_minus_1 = 0},
      {.options = ",free=2048000", .kind = 5, .removable_ax = 1, .dpb_spc_minus_1 = 0},
      {.options = ",remote",
       .other = ",cdrom",
       .kind = 6,
       .removable_carry = true,
       .removable_ax = 1,
       .remote = true,
       .dpb_spc_minus_1 = -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options + std::string(" / ") + k.other);
    // Drops the drives of the case before; the new ones must be mapped before the start.
    pc::dos_reset();
    map('C');
    map('D', k.options);
    if (*k.other) map('E', k.other);
    start();
    Answers a = ask(3);
    EXPECT_EQ(kind(a), k.kind);
    EXPECT_EQ(a.removable_carry, k.removable_carry);
    EXPECT_EQ(a.removable_ax, k.removable_ax);
    EXPECT_EQ(a.remote, k.remote);
    if (k.dpb_spc_minus_1 != -2) {
      EXPECT_EQ(a.dpb_spc_minus_1, k.dpb_spc_minus_1);
    }
  }
}

TEST_F(DriveTest, RawAnswersOfDiskettesCdromAndMissingDrives) {
  map('A', ",floppy=4");
  map('C', ",oem=K_K_VOL");
  map('G', ",cdrom");
  start();
  Answers a = ask(0);
  EXPECT_FALSE(a.bios_carry);
  EXPECT_EQ(a.bios_type, 4);
  EXPECT_EQ(a.oem, "HOSTDIR ");
  Answers c = ask(2);
  // The carry flag is the BIOS's way to say so, and kind() relies on it.
  EXPECT_TRUE(c.bios_carry);  // no diskette drive
  EXPECT_EQ(c.oem, "K_K_VOL ");
  // The extension answers for a drive it does not serve, which is what separates kind 6 from kind
  // 2.
  EXPECT_TRUE(c.cd_present);
  EXPECT_FALSE(c.cd_serves);
  Answers g = ask(6);
  EXPECT_TRUE(g.cd_serves);
  EXPECT_EQ(g.oem, "");  // no sector reads on a CD-ROM drive

  // Drive 5 is F:, which lies between mapped letters but is not mapped itself.
  Answers missing = ask(5);
  EXPECT_TRUE(missing.removable_carry);
  EXPECT_EQ(missing.removable_ax, pc::kErrInvalidDrive);
  EXPECT_TRUE(missing.remote_carry);
  EXPECT_EQ(missing.dpb_spc_minus_1, -1);
  EXPECT_TRUE(missing.bios_carry);

  pc::REGPACK r{};
  r.r_ax = 0x1500;
  pc::intr(0x2F, &r);
  // Function 1500h returns the number of CD-ROM drives in BX and the first of them in CX, where 6
  // is G:.
  EXPECT_EQ(r.r_bx, 1);
  EXPECT_EQ(r.r_cx, 6);
}

TEST_F(DriveTest, NoCdromExtensionWithoutACdromDrive) {
  map('C', ",remote");
  start();
  pc::REGPACK r{};
  r.r_ax = 0x150B;
  r.r_cx = 2;
  pc::intr(0x2F, &r);
  // Nobody answers the call, so the registers come back as they went in. A remote drive alone does
  // not bring in the extension.
  EXPECT_EQ(r.r_ax, 0x150B);
  EXPECT_EQ(r.r_bx, 0);
}

TEST_F(DriveTest, GetdfreeFitsSixteenBitsAndMarksMissingDrives) {
  map('C');
  map('D', ",free=3000000000,spc=8");
  start();
  pc::dfree df;
  // getdfree counts from 1 for A:, so 26 is Z: and 5 is E:, both unmapped; 0xFFFF in df_sclus is
  // the sign of failure.
  pc::getdfree(26, &df);
  EXPECT_EQ(df.df_sclus, 0xFFFFu);
  EXPECT_EQ(pc::_doserrno, pc::kErrInvalidDrive);
  pc::getdfree(5, &df);
  EXPECT_EQ(df.df_sclus, 0xFFFFu);

  pc::getdfree(0, &df);  // the current drive, the lowest one given
  // C: has no free= setting, so only the limits a program relies on are checked: counts of 16
  // bits, clusters of a power of two up to 64 sectors, and a byte total that fits a signed 32-bit
  // number.
  EXPECT_LE(df.df_total, 65535u);
  EXPECT_LE(df.df_avail, df.df_total);
  EXPECT_LE(df.df_sclus, 64u);
  EXPECT_EQ(df.df_sclus & (df.df_sclus - 1), 0u);
  EXPECT_EQ(df.df_bsec, 512u);
  EXPECT_LT(static_cast<unsigned long long>(df.df_avail) * df.df_bsec * df.df_sclus, 1ULL << 31);

  // 3000000000 / 4096 is about 732421 clusters, far beyond 16 bits. The given cluster size stays,
  // and the counts stop at 65535.
  pc::getdfree(4, &df);  // 3e9 bytes in 4 KiB clusters: capped
  EXPECT_EQ(df.df_sclus, 8u);
  EXPECT_EQ(df.df_total, 65535u);
  EXPECT_EQ(df.df_avail, 65535u);
}

TEST_F(DriveTest, SetdiskAndGetdisk) {
  map('C');
  map('D');
  start();
  EXPECT_EQ(pc::getdisk(), 2);
  // setdisk counts from 0 for A: and returns the number of drive letters, not the previous drive.
  EXPECT_EQ(pc::setdisk(3), 26);
  EXPECT_EQ(pc::getdisk(), 3);
  pc::setdisk(7);  // unmapped: stays
  EXPECT_EQ(pc::getdisk(), 3);
  EXPECT_EQ(pc::dos_cwd(), "D:\\");
}

}  // namespace
}  // namespace dostest
