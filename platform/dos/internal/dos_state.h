// The state of the emulated DOS shared by its source files: the drive map,
// path resolution inside a drive's folder, and the gate every disk
// operation passes (critical errors, injected faults).
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/dos.h"
#include "dos/internal/dos_hostfs.h"

namespace pc::dosi {

constexpr int kDrives = 26;

struct Drive {
  bool mapped = false;
  std::string root;        // canonical host folder
  int floppy = 0;          // BIOS diskette type 1..6, 0 = none
  bool removable = false;  // floppy or empty
  bool empty = false;      // no medium
  bool ro = false;         // write protected
  bool cdrom = false;
  bool remote = false;
  long long quota = -1;  // free=: bytes given, -1 = the host disk's
  long long room = 0;    // bytes left of the quota
  int spc = 0;           // spc=: sectors per cluster, 0 = computed
  enum Ioctl { Normal, Unsupported, Failing } ioctl = Normal;
  std::string oem;                  // boot sector OEM name
  std::string cwd;                  // "\PLV3" style, "" = root
  std::set<std::string> bad_reads;  // DOS paths whose reads give data errors
};

// A host folder's visible entries by their DOS names, kept between lookups
// so that a lookup does not list the folder again: right while the folder
// keeps the stamp it had when it was listed (or when the DOS itself last
// changed it and noted the change).
struct Folder {
  hostfs::Stamp stamp;
  bool whole = false;                         // the listing was complete (the host refused nothing)
  std::map<std::string, std::string> dos_of;  // host name -> DOS name, in host order
  std::unordered_map<std::string, std::vector<std::string>> hosts;  // DOS name -> host names, in host order
};

enum class Op { Query, Open, Create, Read, Write, Close, Mkdir, Change };

struct State {
  Drive drives[kDrives];
  int current = 0;
  std::map<std::string, std::string> env;
  HardErrorHandler handler = nullptr;
  bool in_handler = false;
  // Armed faults: "C:\PATH" and operation -> critical code, -1 = access denied.
  std::map<std::pair<std::string, Op>, int> faults;
  std::size_t heap_budget = 600000;  // what a DOS program of this kind has free
  std::size_t heap_used = 0;
  std::unordered_map<std::string, Folder> folders;  // by canonical host path
};

State& state();  // the one DOS state, for the DOS files to read and change

// A DOS path taken apart without touching the disk: drive, and the
// components from the drive's root, in code page 437, upper case and cut to
// 8.3.
struct DosPath {
  int drive = 0;
  std::vector<std::string> parts;
  std::string text() const;  // "C:\PLV3\FILE.TXT"
};

// 0 or the DOS error: 15 for an unmapped drive, 3 for a character DOS
// refuses. With wild, the last component may hold * and ?.
int parse_path(const char* path, DosPath* out, bool wild = false);
// The 8.3 form of one name as DOS cuts it, "" when DOS refuses it.
std::string dos_name(const std::string& name, bool wild = false);
// The DOS name under which a host name shows, "" when it shows not at all:
// the host name's characters must all be in code page 437 and make an 8.3
// name as it stands (in any case).
std::string visible_name(const std::string& host_name);

// The host name of a DOS name: the UTF-8 of its code page 437 characters.
std::string host_name_of(const std::string& dos);

// The host side of a parsed path: the folder holding the last component
// (which must exist) and what the last component is there.
struct Place {
  std::string dir;        // host folder of the last component
  std::string host_name;  // its host name, or the name to create it under
  hostfs::Node node;      // Absent when it is not there
};
// 0 or 3 when a folder on the way is missing. The root itself gives an
// empty host_name and the root as a folder node. A folder the host refuses
// to list or search raises the data error on the drive; its answer decides
// (ignored, the folder shows nothing; failed, its DOS error is the result).
int locate(const DosPath& path, Place* out);
// The entries of a host folder under their DOS names, in host order; 0 or
// the host's -errno when it cannot be listed (then what could be listed).
using Entries = std::vector<std::pair<std::string, std::string>>;
int dos_entries(const std::string& dir, Entries* out);
// The DOS itself made or removed the entry host_name of the folder dir:
// its name map follows, and takes the folder's new stamp. Every call that
// adds, renames or removes an entry notes it here once the host did it.
void folder_added(const std::string& dir, const std::string& host_name);
void folder_removed(const std::string& dir, const std::string& host_name);

// Tests the drive before an operation on a DOS path: no medium, write
// protection for writing operations, an armed fault, a bad read. Raises
// the critical error and obeys the handler: On to go ahead (no error, or
// retried until none), Skip when the error was ignored, Fail when the call
// fails (the DOS error in _doserrno).
enum class Go { On, Skip, Fail };
Go gate(int drive, Op op, const std::string& dos_path);

// A critical error raised on the drive during op, and the handler's answer.
// Fail leaves the DOS error in _doserrno.
enum class Answer { Ignore, Retry, Fail };
Answer raise(int code, int drive, Op op);
// After the host refused to list or search a folder of the drive (a data
// error): true to try again; else *error is 0 when ignored, or the DOS error.
bool retry_refusal(int drive, int* error);

// The result helpers: set _doserrno and give the failure value.
int fail(int error);

// The drive's layout as DOS reports it: 512-byte sectors, the fewest
// sectors per cluster (a power of two up to 64) that keep the clusters
// within 65,535 unless spc= fixes it, counts capped at 65,535.
struct Geometry {
  unsigned spc = 1;
  unsigned total = 0;  // clusters
  unsigned avail = 0;
};
Geometry geometry(const Drive& d);  // the layout of the drive's folder or image as it stands

// Attributes of a host node as DOS shows them.
int attributes(const hostfs::Node& node);

void install_interrupts();  // 13h, 21h, 2Fh
void heap_reset();          // gives back every block: the run is over
void files_reset();
// The files being written in place of others (dos_files.cpp) as DOS sees
// them: their names added to the host names of dir; the node of dir/name
// with a staged file's private host file in place of what is on disk; and
// the removal of a file that may be staged (its private file and what it
// replaces), 0 or -errno.
void staged_names(const std::string& dir, std::vector<std::string>* names);
hostfs::Node staged_look(const std::string& root, const std::string& dir, const std::string& name);
int staged_remove(const std::string& host_path);
void searches_reset();

}  // namespace pc::dosi
