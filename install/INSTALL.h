// The installer's globals, shared with the toolkit, its entry, and the
// directory, copy, drive and AUTOEXEC.BAT functions of the installation.
#pragma once
#include <cstdint>

#include "pc/intr.h"

extern std::uint8_t globalmaus;  // 1 when a mouse driver answered the reset
extern pc::REGPACK RP;           // the one register record for intr

// Room for every path the installation composes: a directory of up to 65
// characters (or a current directory of up to 79), "KRM_AICO\", a
// backslash and an 8.3 name, and the NUL.
constexpr int kPathRoom = 128;

// 1 the path existed, 0 every missing directory on the way was made,
// -1 making one failed (or the path is too long).
int MkDir(const char* path);

// Copies source to target with date, time and attributes; draws the bar at
// x, y, width x height when show_bar is 1. 0 copied; -1 source not opened;
// -3 target not created; -4 no memory; -5 read error; -6 write error;
// -7 incomplete copy or a close failed. Failures -4 to -7 remove the target.
int CopyFile(int x, int y, int width, int height, const char* source, const char* target, std::uint8_t show_bar);

// Drive numbers 0 = A:.
int DriveSize(int drive);      // BIOS diskette type, 1 when the query fails
int ExistLaufwerk(int drive);  // 0 exists, -1 not
int Laufwerksart(int drive);   // the drive's kind, kDriveUnknown to kDriveNetwork (-1 to 6)

// What Laufwerksart finds.
enum DriveKind : int {
  kDriveUnknown = -1,        // a query failed, or the removable query is unsupported without "K_K_VOL"
  kDriveDiskette525 = 0,     // removable, BIOS type 1 or 2 (5.25-inch) or the BIOS query failed
  kDriveDiskette = 1,        // removable, any other BIOS type
  kDriveRemote = 2,          // remote: a CD-ROM, or any remote drive without the CD-ROM extension
  kDriveFixed = 3,           // fixed, more than one sector per cluster
  kDriveKkVol = 4,           // the removable query unsupported, "K_K_VOL" in the boot sector
  kDriveFixedOneSector = 5,  // fixed, one sector per cluster
  kDriveNetwork = 6,         // remote, and the CD-ROM extension says it is none of its drives
};

// First case-blind match of pattern lying wholly within the first bound
// characters of text (never past its NUL), or null.
const char* strnistr(const char* text, const char* pattern, std::uint16_t bound);

// Bytes beyond the file's length that the AUTOEXEC.BAT text buffer holds
// for a directory of dir_length characters: the longest insertion.
constexpr long AutoexecRoom(long dir_length) { return dir_length + 10; }

// Puts dir into the PATH statement of the batch text (length bytes, any
// bytes, NULs included; AutoexecRoom more bytes of room), or adds a PATH
// line, all before the first Ctrl-Z; returns the new length. The bytes
// added are one run, starting at *at (when at is given).
long AutoexecText(char* text, long length, const char* dir, long* at = nullptr);

// The AUTOEXEC.BAT update after an installation into dir; ends with
// ClearStatus.
void AutoexecUpdate(const char* dir);
