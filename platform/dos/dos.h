// DOS services over host folders: files by handle and by stream,
// directories, drives, environment, critical errors and the heap, under the
// names and with the results a DOS program of this kind expects.
//
// Every drive letter is backed by a host folder; a DOS path never reaches
// outside its drive's folder. Results follow DOS: -1 (or non-zero for the
// _dos_ functions) on failure with the DOS error number in _doserrno.
//
// This header cannot share a translation unit with <fcntl.h>: its open()
// flags take the names of the host's O_* macros (it removes them), so host
// code in the same file would get the DOS values.
//
// Where each group is defined:
//   files by handle and by stream, _dos_open/_read/_close
//                                          dos_files.cpp
//   directories, searches, attributes, access, unlink, _dos_samefile
//                                          dos_dirs.cpp
//   getdfree, absread (free space, boot sector, geometry)
//                                          dos_drives.cpp
//   interrupts 13h, 21h (IOCTL, drive parameters), 2Fh (CD-ROM)
//                                          dos_ioctl_bios.cpp
//   getenv, _doserrno, the shared state    dos_state.cpp
//   harderr, hardresume, the gate before each disk operation
//                                          dos_critical.cpp
//   the heap                               dos_heap.cpp
//   DOS paths and names inside a drive     dos_path.cpp
//   host file calls under them             dos_hostfs.cpp
//   options and script lines               dos_host.cpp
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

// DOS error numbers left in _doserrno.
extern int _doserrno;
constexpr int kErrInvalidFunction = 1;
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrBadHandle = 6;
constexpr int kErrNoMemory = 8;
constexpr int kErrInvalidDrive = 15;
constexpr int kErrNoMoreFiles = 18;
constexpr int kErrFileExists = 80;
constexpr int kErrFirstCritical = 19;  // + critical code: 19 write protected, 21 not ready
constexpr int kErrFailOnInt24 = 83;    // the critical-error handler answered fail

// open() access flags (as the C library of the time defines them). A host C
// library's macros of the same names, pulled in through other system
// headers (musl's <semaphore.h> in the browser build), give way to them.
#undef O_RDONLY
#undef O_WRONLY
#undef O_RDWR
#undef O_CREAT
#undef O_TRUNC
#undef O_EXCL
#undef O_APPEND
#undef O_TEXT
#undef O_BINARY
constexpr int O_RDONLY = 0x0001;
constexpr int O_WRONLY = 0x0002;
constexpr int O_RDWR = 0x0004;
constexpr int O_CREAT = 0x0100;
constexpr int O_TRUNC = 0x0200;
constexpr int O_EXCL = 0x0400;
constexpr int O_APPEND = 0x0800;
constexpr int O_TEXT = 0x4000;
constexpr int O_BINARY = 0x8000;

// DOS file attributes.
constexpr int FA_RDONLY = 0x01;
constexpr int FA_HIDDEN = 0x02;
constexpr int FA_SYSTEM = 0x04;
constexpr int FA_LABEL = 0x08;
constexpr int FA_DIREC = 0x10;
constexpr int FA_ARCH = 0x20;

constexpr int SEEK_SET_ = 0;  // lseek origins
constexpr int SEEK_CUR_ = 1;
constexpr int SEEK_END_ = 2;

// Files by handle. The opening calls return the handle (5 and up), or -1;
// read and write the bytes moved (fewer at the end of the file or when the
// disk is full), or -1; the rest 0, or -1.
int open(const char* path, int access, unsigned mode = 0);
int _open(const char* path, int oflags);  // O_RDONLY, O_WRONLY or O_RDWR; never creates
int read(int handle, void* buf, unsigned len);
int _read(int handle, void* buf, unsigned len);
int write(int handle, const void* buf, unsigned len);
int _write(int handle, const void* buf, unsigned len);  // 0 bytes: cut the file at its position
long lseek(int handle, long offset, int whence);        // the new position, or -1
int close(int handle);
int _close(int handle);
int _creat(const char* path, int attrib);  // creates or truncates, with DOS attributes
long filelength(int handle);               // the length in bytes, or -1

// DOS packed date and time of a file (2-second resolution).
struct ftime {
  unsigned ft_tsec : 5;  // seconds / 2
  unsigned ft_min : 6;
  unsigned ft_hour : 5;
  unsigned ft_day : 5;
  unsigned ft_month : 4;
  unsigned ft_year : 7;  // years since 1980
};
int getftime(int handle, ftime* stamp);  // 0, or -1
int setftime(int handle, ftime* stamp);  // 0, or -1

// func 0 reads, 1 sets; the file's attributes (FA_*), or -1.
int _chmod(const char* path, int func, int attrib = 0);
int unlink(const char* path);             // 0 removed, or -1
int access(const char* path, int amode);  // 0 when it exists (amode 0; 2: and is writable), or -1

// Streams (always binary).
struct FILE;
// mode "rb", "wb" (also "r+b"); null when the file cannot be opened or
// no stream is free.
FILE* fopen(const char* path, const char* mode);
// The whole items moved: fewer than n at the end or on an error.
std::size_t fread(void* buf, std::size_t size, std::size_t n, FILE* f);
std::size_t fwrite(const void* buf, std::size_t size, std::size_t n, FILE* f);
int fgetc(FILE* f);         // the byte 0..255, or -1 at the end or on error
int fputc(int c, FILE* f);  // c as a byte, or -1 on error
int fclose(FILE* f);        // 0, or -1 when writing out or closing failed
int ferror(FILE* f);        // 1 after an error on the stream, else 0
int feof(FILE* f);          // 1 once a read met the end, else 0

// DOS-level file calls: 0 on success, else the DOS error number.
unsigned _dos_open(const char* path, unsigned mode, int* handle);
unsigned _dos_read(int handle, void* buf, unsigned len, unsigned* nread);
unsigned _dos_close(int handle);
// Whether two paths name the same file, however they spell it: both
// resolved to their host files, compared by device and inode (so hard
// links count as the same file). *same is 0 when either is no file.
unsigned _dos_samefile(const char* path1, const char* path2, int* same);

// Directories: mkdir and chdir return 0, or -1.
int mkdir(const char* path);
int chdir(const char* path);
// The current directory as "C:\PLV3", with the drive, in buf (a block of
// buflen bytes from malloc when buf is null); null when it does not fit in
// buflen, the heap has no room, or the folder cannot be reached.
char* getcwd(char* buf, int buflen);
int setdisk(int drive);  // 0 = A:; returns the number of drives
int getdisk();           // 0 = A:

struct ffblk {
  char ff_reserved[21];
  char ff_attrib;
  std::uint16_t ff_ftime;
  std::uint16_t ff_fdate;
  long ff_fsize;
  char ff_name[13];
};
int findfirst(const char* pattern, ffblk* blk, int attrib);  // 0 = found, -1 = none or a bad pattern
int findnext(ffblk* blk);                                    // 0 = the next found, -1 = no more

// Drives.
struct dfree {
  unsigned df_avail;  // available clusters
  unsigned df_total;  // total clusters
  unsigned df_bsec;   // bytes per sector
  unsigned df_sclus;  // sectors per cluster; 0xFFFF for an invalid drive
};
void getdfree(unsigned char drive, dfree* df);              // 0 = current, 1 = A:
int absread(int drive, int nsects, long lsect, void* buf);  // 0 = A:; 0 = success

// Environment: the variable's value, or null when it is not set.
char* getenv(const char* name);

// Critical errors. The handler gets the error code (low byte of errval),
// AX (bit 15: not a disk; low byte: drive, 0 = A:), BP and SI, and answers
// 0 ignore, 1 retry, 3 fail, by returning it or through hardresume.
using HardErrorHandler = int (*)(int errval, int ax, int bp, int si);
constexpr int kHardIgnore = 0;
constexpr int kHardRetry = 1;
constexpr int kHardFail = 3;
constexpr int kHardNotDisk = 0x8000;  // the bit of ax
void harderr(HardErrorHandler handler);
[[noreturn]] void hardresume(int axret);

// Heap, limited to the memory the machine was given. The allocations
// return null when the rest of that memory is too small.
void* malloc(std::size_t size);
void* calloc(std::size_t n, std::size_t size);  // zeroed; null also when n * size overflows
void free(void* p);
void* farmalloc(unsigned long size);
void farfree(void* p);
unsigned long farcoreleft();  // the bytes still free

}  // namespace pc
