// The AUTOEXEC.BAT text change on arbitrary texts and directories: the
// text comes back unchanged, or with exactly one run of bytes inserted that
// holds the directory and lies before the first Ctrl-Z; changing the result
// again leaves it as it is, since the directory is then present.
#include <cctype>
#include <cstdint>
#include <string>

#include "INSTALL.h"
#include "fuzz_machine.h"

using fuzzsupport::check;

namespace {

constexpr char kCtrlZ = 26;

// A directory as the form lets it through: up to 65 characters of a DOS
// path, none of them a separator of PATH entries or the end of a line.
bool path_character(unsigned char c) { return c > ' ' && c < 0x7F && c != ';' && c != '='; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The changed text of old for dir, and where the insertion starts.
std::string changed(const std::string& old, const std::string& dir, long* at) {
  std::string buf = old + std::string(static_cast<std::size_t>(AutoexecRoom(static_cast<long>(dir.size()))), '#');
  long n = AutoexecText(buf.data(), static_cast<long>(old.size()), dir.c_str(), at);
  check(n >= static_cast<long>(old.size()) && n <= static_cast<long>(buf.size()));
  return buf.substr(0, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The directory: "X:\" and the bytes up to the first newline; the text: the rest.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nl = input.find('\n');
  if (nl == std::string::npos || nl < 1) return 0;
  std::string dir = std::string(1, input[0]) + ":\\" + input.substr(1, nl - 1);
  std::string old = input.substr(nl + 1);
  if (dir.size() > 65 || old.size() > 60000) return 0;
  for (unsigned char c : dir)
    if (!path_character(c)) return 0;

  long at = -1;
  std::string now = changed(old, dir, &at);
  if (now == old) return 0;
  std::size_t added = now.size() - old.size();
  std::size_t p = static_cast<std::size_t>(at);
  // One run at p, the rest of the text as it was.
  check(at >= 0 && p <= old.size());
  check(now.compare(0, p, old, 0, p) == 0);
  check(now.compare(p + added, std::string::npos, old, p, std::string::npos) == 0);
  std::string inserted = now.substr(p, added);
  check(upper(inserted).find(upper(dir)) != std::string::npos);
  // Before the first Ctrl-Z, which stays where DOS ends the text.
  std::size_t eof = old.find(kCtrlZ);
  check(eof == std::string::npos || p <= eof);
  check(inserted.find(kCtrlZ) == std::string::npos);
  // Now the directory is present.
  long again = -1;
  check(changed(now, dir, &again) == now);
  return 0;
}
