// The whole installer in process on a session made from the input: host
// options, drive options, faults and a script of keys, typed text, clicks,
// moves, holds, drive and fault lines. Every run ends through the run's end
// path within 10 minutes of virtual time, draws nothing under a shown
// pointer, and leaves the data as the data-safety rules want it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos_host.h"
#include "fuzz_machine.h"
#include "graphics/graphics.h"
#include "host/headless.h"
#include "host.h"
#include "host_files.h"
#include "session.h"
#include "pc/vga.h"
#include "graphics/graphics_host.h"
#include "pc/vga_host.h"
#include "host/host_main.h"

namespace {

using fuzzsupport::check;

// The medium, made once; the folder each input's run lives in, in memory
// where the machine has a tmpfs.
struct Place {
  std::string base, medium;
  Place() {
    base = testsupport::fresh_memory_dir("fuzz_session");
    check(!base.empty());
    medium = base + "/medium";
    std::string error;
    check(session::make_medium(MKMEDIUM_EXE, medium, &error));
    const int null = ::open("/dev/null", O_WRONLY);  // the program's closing lines
    check(null >= 0 && dup2(null, 1) == 1);
  }
};

std::string drawn_texts() {
  std::string texts;
  for (const pc::TextRecord& t : pc::text_log())
    texts += std::to_string(t.x) + " " + std::to_string(t.y) + "|" + t.text + "\n";
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Place place;
  const std::string root = place.base + "/run";
  session::Choices choices(data, size, static_cast<std::uint32_t>(size));
  static session::Session s;  // keeps what it took of drive A: from run to run
  std::string error;
  if (!session::make_session(root, place.medium, &choices, &s, &error)) {
    std::fprintf(stderr, "session: %s\n", error.c_str());
    std::abort();
  }
  std::vector<std::string> args = {"--headless"};
  args.insert(args.end(), s.options.begin(), s.options.end());

  // The script read from memory, as --script reads its file once DOS is up.
  std::vector<pc::ScriptEvent> events;
  check(pc::host_prepare(args, &events, &error) == 1);
  check(pc::parse_script(s.script, &events, &error));
  pc::Headless fe(std::move(events));
  pc::set_frontend(&fe);
  const pc::RunEnd end = pc::run_to_end();
  const int code = end.has_exit_code ? end.exit_code : 3;
  check(fe.now_ms() <= 10 * 60 * 1000);
  check(pc::pointer_check_state().violations == 0);
  const std::string program_dir = code == 1 ? pc::dos_cwd() : "";
  const std::string texts = drawn_texts();
  pc::set_frontend(nullptr);
  pc::host_finish();
  const testsupport::Tree medium = testsupport::tree(s.folders.a);
  const std::string problem = session::check_run(s, code, program_dir, texts, medium);
  if (!problem.empty()) {
    std::fprintf(stderr, "session: %s\n", problem.c_str());
    __builtin_trap();
  }
  session::remove_run(s, medium);  // drive A: stays for the next run unless the run changed it
  // What only this run needed goes with it: libFuzzer runs an input a
  // second time, and then looks for leaks, when it ends with more blocks
  // allocated than it freed.
  s.options = {};
  s.script = {};
  s.earlier = {};
  s.guard.reset();
  return 0;
}
