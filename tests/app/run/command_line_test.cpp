// The installer's command line: what a deployment tool may write after the program's name.
#include "app/run/command_line.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
  const char* name;
  std::string arguments;
  bool silent;
  std::string log_path;
  std::string setup_parameters;
  std::string problem;
};

// Parses the row once and compares each field on its own, so a failure names the field that
// differs. SCOPED_TRACE puts the row's name on every failure, because all rows of a table run
// inside one test.
void ExpectParsed(const CommandLineCase& c) {
  SCOPED_TRACE(c.name);
  const app::InstallerCommandLine parsed = app::ParseInstallerCommandLine(c.arguments);
  EXPECT_EQ(parsed.silent, c.silent);
  EXPECT_EQ(parsed.log_path, c.log_path);
  EXPECT_EQ(parsed.setup_parameters, c.setup_parameters);
  EXPECT_EQ(parsed.problem, c.problem);
}

// The switch names match in any letter case, but the file name after /LOG= is kept exactly as
// written. The value is everything after the first '=', so "/LOG=C:\a=b.log" gives "C:\a=b.log".
// When /LOG= appears twice, the later one replaces the earlier.
TEST(InstallerCommandLineTest, SwitchesAreReadWithoutCase) {
  const CommandLineCase cases[] = {
      {"nothing", "", false, "", "", ""},
      {"blanks only", " \t ", false, "", "", ""},
      {"/S", "/S", true, "", "", ""},
      {"/s", "/s", true, "", "", ""},
      {"/S twice", "/S /s", true, "", "", ""},
      {"/LOG=", "/LOG=C:\\logs\\setup.log", false, "C:\\logs\\setup.log", "", ""},
      {"/log= keeps the file name's case", "/log=C:\\Logs\\Setup.LOG", false,
       "C:\\Logs\\Setup.LOG", "", ""},
      {"/LoG= and /S, tabs between", "\t/LoG=out.txt\t/S ", true, "out.txt", "", ""},
      {"the last /LOG= counts", "/LOG=a.log /LOG=b.log", false, "b.log", "", ""},
      {"a file name with an equals sign", "/LOG=C:\\a=b.log", false, "C:\\a=b.log", "", ""},
  };
  for (const CommandLineCase& c : cases) ExpectParsed(c);
}

// Quotes group blanks into one argument and are then dropped, even when they wrap the whole
// switch. A backslash is an ordinary character here. A quote with no closing partner makes the
// rest of the line one argument, so the " /S" after it is not a switch.
TEST(InstallerCommandLineTest, QuotesGroupBlanksAndAreLeftOut) {
  const CommandLineCase cases[] = {
      {"quoted value", "/LOG=\"C:\\My Logs\\setup.log\" /S", true, "C:\\My Logs\\setup.log", "",
       ""},
      {"quoted switch", "\"/LOG=C:\\My Logs\\setup.log\"", false, "C:\\My Logs\\setup.log", "",
       ""},
      // No escape character: a folder may end in a backslash before the closing quote.
      {"backslash before the quote", "/LOG=\"C:\\My Logs\\\" /S", true, "C:\\My Logs\\", "", ""},
      {"quoted /S", "\"/S\"", true, "", "", ""},
      {"an unclosed quote runs to the end", "/LOG=\"C:\\a b.log /S", false, "C:\\a b.log /S", "",
       ""},
  };
  for (const CommandLineCase& c : cases) ExpectParsed(c);
}

// /ARGS= stops all further reading. Every byte after its '=' goes to setup_parameters unchanged,
// including blanks, quotes and any switches. Switches before /ARGS= still count.
TEST(InstallerCommandLineTest, ArgsTakesTheRestOfTheLineAsItIs) {
  const CommandLineCase cases[] = {
      {"one word", "/S /ARGS=/VERYSILENT", true, "", "/VERYSILENT", ""},
      {"quotes, blanks and switches stay", "/S /ARGS=/DIR=\"C:\\Program Files\\Q\"  /LOG=x /S ",
       true, "", "/DIR=\"C:\\Program Files\\Q\"  /LOG=x /S ", ""},
      {"/args= in any case", "/args=-q", false, "", "-q", ""},
      {"nothing after it", "/S /ARGS=", true, "", "", ""},
      {"what follows is not read, not even an unknown switch", "/ARGS=/X /S", false, "", "/X /S",
       ""},
      {"switches before it count", "/LOG=l.txt /ARGS=/q", false, "l.txt", "/q", ""},
      {"a blank right after it belongs to the setup", "/ARGS= /q", false, "", " /q", ""},
  };
  for (const CommandLineCase& c : cases) ExpectParsed(c);
}

// Only the first argument that is not understood is named in `problem`, quoted as it stands after
// quote removal. Later arguments are still read. /LOG= with no file is unknown. A quoted "/ARGS=a
// b" is also unknown: that argument is not taken as /ARGS=.
TEST(InstallerCommandLineTest, AnArgumentNotUnderstoodIsNamedAndTheRestStillRead) {
  const CommandLineCase cases[] = {
      {"unknown switch", "/X", false, "", "", "Unknown switch \"/X\"."},
      {"a word", "install", false, "", "", "Unknown switch \"install\"."},
      {"/S with more letters", "/SILENT", false, "", "", "Unknown switch \"/SILENT\"."},
      {"a dash for a slash", "-S", false, "", "", "Unknown switch \"-S\"."},
      {"/LOG= without a file", "/LOG=", false, "", "", "Unknown switch \"/LOG=\"."},
      {"/LOG without the equals sign", "/LOG x.log", false, "", "",
       "Unknown switch \"/LOG\"."},
      {"/ARGS= inside quotes", "\"/ARGS=a b\"", false, "", "", "Unknown switch \"/ARGS=a b\"."},
      {"only the first is named; /S and /LOG= after it still count",
       "/X /Y /S /LOG=setup.log", true, "setup.log", "", "Unknown switch \"/X\"."},
      {"an empty quoted argument", "/S \"\"", true, "", "", "Unknown switch \"\"."},
  };
  for (const CommandLineCase& c : cases) ExpectParsed(c);
}

// The help text begins with the problem and a line break, and each switch starts a line of its
// own. The blank after "/S" means a line that merely begins with "/S" does not count as that
// switch.
TEST(InstallerCommandLineTest, TheHelpTextNamesTheProblemAndEverySwitch) {
  const std::string text = app::CommandLineHelpText("Unknown switch \"/X\".");
  // rfind with a start position of 0 returns 0 only when `text` begins with the searched string.
  EXPECT_EQ(text.rfind("Unknown switch \"/X\".\n", 0), 0u) << text;
  for (const char* known : {"/S ", "/LOG=", "/ARGS="}) {
    SCOPED_TRACE(known);
    EXPECT_NE(text.find(std::string("\n") + known), std::string::npos) << text;
  }
}

}  // namespace
