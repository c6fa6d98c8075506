// The host command line, the choice of front end, and what a run leaves
// behind (screenshot, tone log, state file).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/display.h"
#include "dos/dos.h"
#include "dos/dos_host.h"
#include "graphics/graphics.h"
#include "graphics/graphics_host.h"
#include "host/gif_record.h"
#include "host/headless.h"
#include "host/host_main.h"
#include "host/png.h"
#include "host/replace_file.h"
#include "host/script_record.h"
#include "host.h"
#include "machine.h"
#include "pc/timer_host.h"
#include "pc/vga.h"
#include "pc/vga_host.h"
#ifdef PC_WITH_SDL
#include "host/internal/sdl_frontend.h"
#endif

namespace pc {

namespace {

// What the command line asked for. An empty string means that output or input was not requested,
// and write_results and host_prepare test for just that. A scale of 0 can only mean that --scale
// was absent, because parse refuses values below 1.
struct HostOptions {
  bool headless = false;
  std::string script, screenshot, text_screen, tones, state, text_log;
  MachineConfig machine;
  int scale = 0;
  bool exit_at_end = false;
  std::string record, record_script;  // --record, --record-script
};

// parse resets and fills these, the rest of the run reads them, and host_finish puts the defaults
// back.
HostOptions options;
// The window's input as script lines, written through the temporary at the end.
ScriptRecord script_record;
// -1 while no script recording is open. start_recordings sets it and write_results writes only
// when it is 0 or more.
int script_record_fd = -1;
std::string script_record_temp;
// Kept as name and value pairs in command line order, since parse runs before machine_reset.
// warn_if_no_medium also looks here for --drive.
std::vector<std::pair<std::string, std::string>> dos_options;  // applied after the reset

// Behind "Usage: NAME".
const char kUsage[] =
    " [HOST OPTIONS]\n"
    "Runs the installer on an emulated PC (640 x 480 VGA, mouse, DOS drives).\n"
    "The installer itself takes no arguments; these options set up the machine.\n"
    "\n"
    "  --headless            no window: virtual clock, input from --script\n"
    "  --script FILE         input events, one per line (see below); - reads\n"
    "                        them from standard input\n"
    "  --screenshot FILE     PNG of the screen as last seen in graphics mode\n"
    "  --text-screen FILE    PNG of the text screen after the run (640 x 400):\n"
    "                        what the program printed, then the DOS prompt\n"
    "  --tones FILE          log of speaker tones: start_ms frequency_hz duration_ms\n"
    "  --state FILE          JSON at the end: exit_code (null when the run ended\n"
    "                        without the program ending it), script_done (false\n"
    "                        when a line could not be applied), cwd, ...\n"
    "  --text-log FILE       every text drawn on the screen, one \"X Y|TEXT\" a line\n"
    "                        (in UTF-8)\n"
    "                        (- as the FILE of --tones, --state or --text-log:\n"
    "                        standard output, after the program's closing line)\n"
    "  --adapter vga|ega|none  the display adapter (default vga)\n"
    "  --no-mouse            no mouse driver\n"
    "  --pointer-check       count drawing into the visible screen while the\n"
    "                        mouse pointer is shown (reported in the state)\n"
    "  --scale N             window scale factor (default: fit the display)\n"
    "  --exit-at-end         close the window when the program ends, without\n"
    "                        showing the text screen and waiting for a key\n"
    "  --record FILE         the run as an animated GIF: the screen each time it\n"
    "                        changed, then the text screen at the end\n"
    "  --record-script FILE  (window) what the user did, as script lines that\n"
    "                        --headless --script replays\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "  --                    ends the options (the installer takes no arguments)\n";

const char kScriptOrder[] =
    "Lines go in script order, one per poll of keyboard or mouse (a key and a\n"
    "following press coincide unless a wait separates them); a poll takes no\n"
    "time. A key waits while the keyboard buffer is full or an earlier key's\n"
    "modifier is down; the mouse, drive, fault and screenshot lines behind it\n"
    "go first. When nothing left can be applied and the program keeps polling,\n"
    "the run ends after 256 empty polls, with or without delays (exit code 3).\n";

const char kExitHelp[] =
    "\n"
    "Exit code: the program's own (0, 1, 255 ...); 2 for a bad host option or\n"
    "script line (nothing is written); 3 when the script ran out, or a key could\n"
    "not be delivered, while the program still waited (the message names the\n"
    "key's line; the state has exit_code null and script_done false).\n";

// Quotes and backslashes get a backslash in front, so the path C:\A comes out as "C:\\A", quotes
// included. The caller has already converted the text to UTF-8.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A result file's text into path, or onto standard output for "-"; a
// failure is named on standard error.
void write_result(const std::string& path, const std::string& text) {
  std::string why;
  if (path == "-") {
    if (!write_stdout(text, &why))
      std::fprintf(stderr, "%s: cannot write standard output: %s\n", program_name().c_str(), why.c_str());
    return;
  }
  // A failed open leaves the stream in a failed state, so the single test below covers opening,
  // writing and flushing. Without the explicit flush, an error on buffered data would surface only
  // in the destructor, where nobody looks.
  std::ofstream out(path, std::ios::binary);
  if (!(out << text) || !out.flush())
    std::fprintf(stderr, "%s: cannot write %s\n", program_name().c_str(), path.c_str());
}

// Each output stands alone: a failure is reported and the next one is still written, and the exit
// code does not change. It must run before host_finish, which clears the options and logs read
// here.
void write_results(const RunEnd& end) {
  const char* name = program_name().c_str();
  // Comes before tone_log() is read below for --tones.
  tone_log_close();
  if (!options.screenshot.empty() && !write_screenshot(options.screenshot))
    std::fprintf(stderr, "%s: cannot write %s\n", name, options.screenshot.c_str());
  if (!options.text_screen.empty()) {
    // Three bytes per pixel. The cast makes the whole product a std::size_t rather than an int.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kTextWidth) * kTextHeight * 3);
    text_render(screen_after_run(), rgb.data());
    if (!write_png(options.text_screen, rgb.data(), kTextWidth, kTextHeight))
      std::fprintf(stderr, "%s: cannot write %s\n", name, options.text_screen.c_str());
  }
  if (!options.tones.empty()) {
    std::ostringstream out;
    for (const Tone& t : tone_log()) out << t.start_ms << ' ' << t.hz << ' ' << t.duration_ms << '\n';
    write_result(options.tones, out.str());
  }
  if (!options.text_log.empty()) {
    std::ostringstream out;
    for (const TextRecord& t : text_log()) out << t.x << ' ' << t.y << '|' << cp437_to_utf8(t.text) << '\n';
    write_result(options.text_log, out.str());
  }
  if (!options.state.empty()) {
    std::ostringstream out;
    // null keeps a run that ended without an exit code apart from one that ended with 0; host_main
    // returns 3 for the same case.
    out << "{\n  \"exit_code\": " << (end.has_exit_code ? std::to_string(end.exit_code) : "null")
        << ",\n  \"script_done\": " << (end.script_done ? "true" : "false")
        << ",\n  \"cwd\": " << json_string(cp437_to_utf8(dos_cwd())) << ",\n  \"clock_ms\": " << clock_ms()
        << ",\n  \"pointer_violations\": " << pointer_check_state().violations << "\n}\n";
    write_result(options.state, out.str());
  }
  // The script text is complete only now, so it goes into the temporary opened by
  // start_recordings, and from there to the name the user gave.
  if (script_record_fd >= 0 &&
      !replace_write(script_record_fd, script_record_temp, options.record_script, script_record_text(script_record)))
    std::fprintf(stderr, "%s: cannot write %s\n", name, options.record_script.c_str());
  // Marks the recording as dealt with, written or not, so a later call does not use the old
  // descriptor again.
  script_record_fd = -1;
  if (!end.message.empty()) std::fprintf(stderr, "%s: %s\n", name, end.message.c_str());
}

// Started without drives in a folder that is no medium: the user learns
// why the form will stay black and empty before it appears.
void warn_if_no_medium() {
  // parse has already cut off any "=VALUE", so both "--drive X" and "--drive=X" are found by the
  // bare name.
  for (const auto& option : dos_options)
    if (option.first == "--drive") return;  // the drives were chosen
  std::string missing;
  // Mode 0 asks only whether the file exists. Each name is added with a space before it, which is
  // why the message has none after "missing:".
  for (const std::string& name : medium_files())
    if (access(name.c_str(), 0) != 0) missing += " " + name;
  if (!missing.empty())
    std::fprintf(stderr, "%s: warning: %s is not an installation medium; missing:%s\n", program_name().c_str(),
                 cp437_to_utf8(dos_cwd()).c_str(), missing.c_str());
}

// A refused command line or script: what the host says and its exit code.
struct Refused {
  std::string why;
};

// Throwing lets helpers such as parse and make_frontend give up from any depth. host_prepare
// catches it while the command line is read, host_main while the front end is set up; a call
// outside those two would go uncaught.
[[noreturn]] void bad(const std::string& why) { throw Refused{why}; }

// A whole file, or standard input for "-".
bool read_file(const std::string& path, std::string* text) {
  // Stays unopened for "-". An unopened stream is still in a good state, so the test below fails
  // only when opening a named file did.
  std::ifstream file;
  if (path != "-") file.open(path, std::ios::binary);
  std::istream& in = path == "-" ? std::cin : file;
  if (!in) return false;
  std::ostringstream s;
  // With empty input this sets the fail bit on s, not on in, so an empty script is read as "" and
  // counts as success.
  s << in.rdbuf();
  *text = s.str();
  return !in.bad();
}

std::string help_text() {
  std::string text = "Usage: " + program_name() + kUsage + dos_host_help() + script_help() + kScriptOrder;
#ifdef PC_WITH_SDL
  text += window_keys_help();
#endif
  return text + kExitHelp;
}

// Prints the help or the version: false, then *printed is the text's
// write error or "" when it was written.
bool print(const std::string& text, std::string* printed) {
  std::string why;
  *printed = write_stdout(text, &why) ? "" : "cannot write standard output: " + why;
  // Always false, so that parse can return the call directly and so report that there is nothing
  // to run.
  return false;
}

// False for -h, --help and --version (printed; *printed is the write error
// of their text, "" when it was written).
bool parse(const std::vector<std::string>& args, std::string* printed) {
  // Starting from the defaults keeps a second command line in the same process from inheriting
  // options of the first.
  options = HostOptions{};
  dos_options.clear();
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i], value;
    // Acts at once: arguments behind it are not looked at, while a bad one before it has already
    // been refused.
    if (arg == "-h") return print(help_text(), printed);
    if (arg == "--") {
      // Nothing may follow "--", because the program takes no arguments of its own.
      if (i + 1 < args.size()) bad("unexpected argument '" + args[i + 1] + "'");
      break;
    }
    // rfind with position 0 matches only at the start, so this tests for the prefix. A single-dash
    // option other than -h is refused here too.
    if (arg.rfind("--", 0) != 0) bad("unexpected argument '" + arg + "'");
    // Only the first "=" splits: "--tones=a=b" gives the name --tones and the value "a=b".
    // "--tones=" counts as having a value, an empty one.
    auto eq = arg.find('=');
    bool has_value = eq != std::string::npos;
    if (has_value) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Called only by options that need a value, since it may step i past the next argument. That
    // argument is taken whatever it looks like: "--state --headless" names a state file
    // "--headless".
    auto take = [&]() -> std::string {
      if (has_value) return value;
      if (i + 1 >= args.size()) bad("option " + arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help") {
      return print(help_text(), printed);
    } else if (arg == "--version") {
      return print(program_name() + " " + PLV3_VERSION + "\n", printed);
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--exit-at-end") {
      options.exit_at_end = true;
    } else if (arg == "--no-mouse") {
      options.machine.mouse = false;
    } else if (arg == "--pointer-check") {
      options.machine.pointer_check = true;
    } else if (arg == "--script") {
      options.script = take();
    } else if (arg == "--screenshot") {
      options.screenshot = take();
    } else if (arg == "--text-screen") {
      options.text_screen = take();
    } else if (arg == "--tones") {
      options.tones = take();
    } else if (arg == "--state") {
      options.state = take();
    } else if (arg == "--text-log") {
      options.text_log = take();
    } else if (arg == "--record") {
      options.record = take();
    } else if (arg == "--record-script") {
      options.record_script = take();
    } else if (arg == "--scale") {
      // atoi gives 0 for text that does not start with a number, and the range check then refuses
      // it.
      options.scale = std::atoi(take().c_str());
      if (options.scale < 1 || options.scale > 8) bad("--scale must be 1 to 8");
    } else if (arg == "--adapter") {
      std::string a = take();
      if (a == "vga")
        options.machine.adapter = Adapter::Vga;
      else if (a == "ega")
        options.machine.adapter = Adapter::Ega;
      else if (a == "none")
        options.machine.adapter = Adapter::None;
      else
        bad("--adapter must be vga, ega or none");
    } else {
      // Any other name is kept for the DOS side, which is asked now only whether the next argument
      // belongs to it. Whether the option exists at all is decided in host_prepare, once the
      // machine is reset.
      if (!has_value && dos_option_takes_value(arg)) value = take();
      dos_options.emplace_back(arg, value);
    }
  }
  return true;
}

// Only the headless front end takes the events; for a window there are none, as host_prepare
// refuses --script without --headless.
std::unique_ptr<Frontend> make_frontend(std::vector<ScriptEvent> events) {
  if (options.headless) return std::make_unique<Headless>(std::move(events));
#ifdef PC_WITH_SDL
  std::string error;
  WindowOptions window;
  window.scale = options.scale;
  window.exit_at_end = options.exit_at_end;
  // The window keeps a pointer to the global record, so that object must stay in place for the
  // whole run.
  if (!options.record_script.empty()) window.record = &script_record;
  auto fe = make_window_frontend(window, &error);
  if (!fe) bad("cannot open a window (" + error + "); use --headless");
  return fe;
#else
  // bad does not return, so this branch needs no return value.
  bad("this build has no window front end; use --headless");
#endif
}

// The recordings asked for, started once the front end is there: the
// front end that records the run, or fe itself.
std::unique_ptr<Frontend> start_recordings(std::unique_ptr<Frontend> fe) {
  // Opened before the run, so that an unusable file refuses the command line instead of failing
  // after the program has finished. The recorder takes ownership of both the front end and the
  // GIF, and replaces fe.
  if (!options.record.empty()) {
    auto gif = std::make_unique<GifRecording>();
    std::string why;
    if (!gif_record_open(*gif, options.record, &why)) bad(why);
    fe = recording_frontend(std::move(fe), std::move(gif), !options.headless);
  }
  if (!options.record_script.empty()) {
    // Assigned in place: the window front end already holds this object's address.
    script_record = ScriptRecord{};
    // Creates the temporary now, which finds an unwritable target early; the text follows in
    // write_results.
    script_record_fd = replace_begin(options.record_script, &script_record_temp);
    if (script_record_fd < 0) bad("cannot write " + options.record_script + ": " + std::strerror(errno));
  }
  return fe;
}

}  // namespace

// The order matters. Option conflicts are refused before the machine is touched, the DOS options
// need the reset machine, and the script comes last because its drive and fault lines are checked
// against the drive map.
int host_prepare(const std::vector<std::string>& args, std::vector<ScriptEvent>* events, std::string* error) {
  try {
    // On false, error already holds what print left there: "" or the write error.
    if (!parse(args, error)) return 0;
    if (!options.script.empty() && !options.headless) bad("--script needs --headless");
    // Each comparison adds 1 when true, so two outputs set to "-" give 2 and are refused; their
    // texts would run together.
    if ((options.tones == "-") + (options.state == "-") + (options.text_log == "-") > 1)
      bad("only one of --tones, --state and --text-log can write to standard output (-)");
    for (const auto& [name, path] :
         {std::pair{"--screenshot", &options.screenshot}, {"--text-screen", &options.text_screen}})
      if (*path == "-") bad(std::string(name) + " writes a PNG file, not standard output (./- is a file named -)");
    if (!options.record_script.empty() && options.headless) bad("--record-script needs the window (not --headless)");
    machine_reset(options.machine);
    for (const auto& [name, value] : dos_options) {
      std::string why;
      // 0 means the name is unknown, a negative result that the option was refused for the reason
      // in why.
      int r = dos_host_option(name, value, &why);
      if (r == 0) bad("unknown option '" + name + "'");
      if (r < 0) bad(why);
    }
    std::string why;
    if (!dos_start(&why)) bad(why);
    events->clear();
    if (!options.script.empty()) {
      std::string text;
      if (!read_file(options.script, &text))
        bad("cannot read script " + (options.script == "-" ? std::string("from standard input") : options.script));
      if (!parse_script(text, events, &why)) bad(why);
    }
    return 1;
  } catch (const Refused& r) {
    *error = r.why;
    return -1;
  }
}

void host_finish() {
  options = HostOptions{};
  dos_options.clear();
  console_clear();
  text_log_clear();
  dos_reset();  // files closed, memory given back
}

// A return from program_main is passed to pc::exit, so it ends the same way as a program that
// calls exit itself: by a RunEnded exception, whose end is handed back.
RunEnd run_to_end() {
  try {
    pc::exit(program_main());
  } catch (const RunEnded& ended) {
    return ended.end;
  }
}

int host_main(int argc, char** argv) {
  // A message to a closed pipe is lost, and the run still ends with its own
  // exit code (and removes its temporaries).
  std::signal(SIGPIPE, SIG_IGN);
  // Both are set before host_prepare, because the help, the version and the error messages print
  // program_name().
  set_identity(program_identity());
  set_program_name(argc > 0 ? argv[0] : nullptr);
  std::vector<ScriptEvent> events;
  std::string error;
  // Declared out here because it must outlive the try block and the whole run; set_frontend gets
  // only a plain pointer.
  std::unique_ptr<Frontend> fe;
  int ready = host_prepare(std::vector<std::string>(argv + 1, argv + argc), &events, &error);
  if (ready > 0) {
    // Needs the options and the current DOS folder that host_prepare set up, and should be read
    // before a window opens.
    warn_if_no_medium();
    try {
      fe = start_recordings(make_frontend(std::move(events)));
    } catch (const Refused& r) {
      error = r.why;
      ready = -1;
    }
  }
  if (ready <= 0) {
    const char* name = program_name().c_str();
    if (ready < 0) std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name, error.c_str(), name);
    if (ready == 0 && !error.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    // Refused gives 2, help or version printed gives 0, and a failure to print them gives 1.
    return ready < 0 ? 2 : error.empty() ? 0 : 1;
  }
  set_frontend(fe.get());
  const RunEnd end = run_to_end();
  // Written before the front end is told of the end, and before host_finish drops the logs, the
  // options and the DOS state they come from.
  write_results(end);
  fe->run_ended();
  // Removes the pointer before fe is destroyed on return.
  set_frontend(nullptr);
  host_finish();
  return end.has_exit_code ? end.exit_code : 3;
}

}  // namespace pc
