#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

struct Result {
  int code;
  std::string out, err;
};

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "plv3_host_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  std::string file(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs install with the arguments in a fresh drive folder as A:.
  Result run(const std::string& args) const {
    std::string cmd = "cd '" + dir + "' && '" INSTALL_BIN "' " + args + " >'" + file("out") + "' 2>'" +
                      file("err") + "' </dev/null";
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(file("out")), read(file("err"))};
  }
  std::string dir;
};

// A start directory that is no installation medium is named on standard
// error with what it lacks, once, before the program runs.
TEST_F(Host, AStartFolderThatIsNoMediumIsWarnedAbout) {
  const std::string medium[] = {"IOVL.RES", "KRM.BA~", "PLAVORK3.EX~", "RESOURCE.KR~", "WAIT.CO~", "PLAVORK3.DO~",
                                "EINSTELL.KR~"};
  const std::string kWarning = "install: warning: C:\\ is not an installation medium; missing:";
  write("esc.txt", "key Esc\n");
  Result r = run("--headless --script esc.txt --drive C=" + dir);
  EXPECT_EQ(r.err, kWarning + " IOVL.RES KRM.BA~ PLAVORK3.EX~ RESOURCE.KR~ WAIT.CO~ PLAVORK3.DO~ EINSTELL.KR~ "
                              "KRM_AICO\n");
  for (const std::string& name : medium)
    if (name != "WAIT.CO~") write(name, "x");
  r = run("--headless --script esc.txt --drive C=" + dir);
  EXPECT_EQ(r.err, kWarning + " WAIT.CO~ KRM_AICO\n");
  write("WAIT.CO~", "x");
  ASSERT_EQ(mkdir(file("KRM_AICO").c_str(), 0700), 0);
  r = run("--headless --script esc.txt --drive C=" + dir);
  EXPECT_EQ(r.err, "") << "a medium";
}

TEST_F(Host, EgaAdapterIsRefusedWithTheVgaLine) {
  Result r = run("--headless --adapter ega --drive C=" + dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "A VGA Graphics Card is required.     \n");
}

TEST_F(Host, NoAdapterIsRefusedToo) {
  Result r = run("--headless --adapter none --drive C=" + dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "A VGA Graphics Card is required.     \n");
}

TEST_F(Host, ScriptedRunWritesScreenshotStateAndTones) {
  write("s.txt", "wait 100\nscreenshot " + file("mid.png") + "\nkey Esc\n");
  Result r = run("--headless --script s.txt --screenshot " + file("end.png") + " --state " + file("state.json") +
              " --tones " + file("tones.txt") + " --drive C=" + dir);
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* png : {"mid.png", "end.png"}) {
    testsupport::Image image;
    ASSERT_TRUE(testsupport::read_png(file(png), &image)) << png;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
  }
  std::string state = read(file("state.json"));
  EXPECT_NE(state.find("\"exit_code\": 0"), std::string::npos) << state;
  EXPECT_NE(state.find("\"script_done\": true"), std::string::npos) << state;
  EXPECT_NE(state.find("\"cwd\": \"C:\\\\\""), std::string::npos) << state;
  EXPECT_TRUE(std::ifstream(file("tones.txt")).good());
}

TEST_F(Host, ScriptRunningOutEndsWithCodeThreeAndANullExitCode) {
  write("s.txt", "wait 10\n");
  Result r = run("--headless --script s.txt --state " + file("state.json") + " --drive C=" + dir);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("script ran out"), std::string::npos) << r.err;
  std::string state = read(file("state.json"));
  EXPECT_NE(state.find("\"exit_code\": null"), std::string::npos) << state;
}

TEST_F(Host, BadHostInputGivesCodeTwo) {
  write("bad.txt", "key Tab\nwiggle\n");
  struct Case { std::string args, says; };
  for (const Case& c : {Case{"--frobnicate", "frobnicate"}, Case{"--adapter cga", "--adapter"},
                        Case{"--headless --script bad.txt", "script line 2"},
                        Case{"--headless --script missing.txt", "missing.txt"}}) {
    Result r = run(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(Host, HelpListsTheHostOptions) {
  Result r = run("--help");
  EXPECT_EQ(r.code, 0);
  for (const char* option : {"--headless", "--script", "--screenshot", "--tones", "--state", "--adapter",
                             "--no-mouse", "--drive", "--cd", "--env", "--heap", "--fault"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

}  // namespace
