// The host command line and the script, as the host reads them before a
// run. An accepted script gives events within range that its canonical
// form gives again; a refused one is refused with the number of the first
// bad line; a refused command line or script writes nothing.
#include <dirent.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "host/headless.h"
#include "host.h"
#include "host_files.h"
#include "pc/keys.h"
#include "host/host_main.h"

namespace {

using fuzzsupport::check;

// The target's folders (under $TMPDIR), removed when the fuzzer ends.
struct Folders {
  std::string a = fresh("a"), out = fresh("out"), in = fresh("in");
  static std::string fresh(const char* tag) {
    std::string dir = testsupport::fresh_dir(std::string("fuzz_parse_") + tag);
    check(!dir.empty());
    return dir;
  }
};

bool folder_empty(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  check(d != nullptr);
  int entries = 0;
  while (const dirent* e = readdir(d)) entries += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  closedir(d);
  return entries == 0;
}

// The first n lines of the text.
std::string head(const std::string& text, int n) {
  std::size_t end = 0;
  for (int i = 0; i < n && end != std::string::npos; ++i) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return text.substr(0, end);
}

void check_accepted(const std::string& script, const std::vector<pc::ScriptEvent>& events) {
  const int lines = static_cast<int>(std::count(script.begin(), script.end(), '\n')) + 1;
  std::uint64_t due = 0;
  for (const pc::ScriptEvent& e : events) {
    check(e.line >= 1 && e.line <= lines && e.due_ms >= due);
    due = e.due_ms;
    if (e.kind == pc::ScriptEvent::Move) check(e.x >= 0 && e.x <= 639 && e.y >= 0 && e.y <= 479);
    if (e.kind == pc::ScriptEvent::KeyPress || e.kind == pc::ScriptEvent::KeyRelease)
      check(!pc::key_name(e.key).empty() && (e.key.stored || e.key.modifiers != 0));
  }
  std::vector<pc::ScriptEvent> again;
  std::string error;
  check(pc::parse_script(pc::canonical_script(events), &again, &error));
  check(std::equal(again.begin(), again.end(), events.begin(), events.end(), pc::same_input));
}

// "script line N: ...": the lines before N are good, line N is not.
void check_refused_line(const std::string& script, const std::string& error) {
  const std::string prefix = "script line ";
  if (error.rfind(prefix, 0) != 0) return;
  const int n = std::atoi(error.c_str() + prefix.size());
  check(n >= 1);
  std::vector<pc::ScriptEvent> events;
  std::string why;
  check(pc::parse_script(head(script, n - 1), &events, &why));
  check(!pc::parse_script(head(script, n), &events, &why) && why == error);
}

}  // namespace

// The input: host options, one a line, then a NUL byte and the script.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Folders folders;
  const std::string &a = folders.a, &out = folders.out, &in = folders.in;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string script = nul == std::string::npos ? input : input.substr(nul + 1);
  std::vector<std::string> args = {"--headless",
                                   "--drive=A=" + a,
                                   "--script",
                                   in + "/script",
                                   "--state=" + out + "/s",
                                   "--tones=" + out + "/t",
                                   "--screenshot=" + out + "/p",
                                   "--text-log=" + out + "/x"};
  for (std::size_t p = 0; nul != std::string::npos && p < nul;) {
    const std::size_t end = std::min(input.find('\n', p), nul);
    args.push_back(input.substr(p, end - p));
    p = end + 1;
  }
  // Help and the version print their text, another script may be any host
  // file: not for here.
  for (std::size_t i = 8; i < args.size(); ++i)
    if (args[i] == "-h" || args[i].rfind("--help", 0) == 0 || args[i].rfind("--version", 0) == 0 ||
        args[i].rfind("--script", 0) == 0)
      return 0;
  std::ofstream(in + "/script", std::ios::binary | std::ios::trunc) << script;

  std::vector<pc::ScriptEvent> events;
  std::string error;
  const int ready = pc::host_prepare(args, &events, &error);
  check(ready == 1 || ready == -1);
  check(folder_empty(out) && folder_empty(a));
  if (ready == 1) {
    check_accepted(script, events);
  } else {
    check(!error.empty());
    check_refused_line(script, error);
  }
  return 0;
}
