// Forgiving number parsing and content-file lookup below the program folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "GlobalUnits/Kez_Global.h"

namespace {

TEST(ParseFloat, Table) {
  struct Case {
    const char* text;
    double value;
  };
  // Accepted forms are surrounding white space, one sign, an exponent, and a leading or trailing
  // point; anything else, including a comma, hex, inf, nan or an overflow such as 1e999, yields 0,
  // the same value a real zero gives.
  const Case cases[] = {
      {"2.5", 2.5},
      {" 2.5 ", 2.5},
      {"\t-0.75\r\n", -0.75},
      {"+3", 3},
      {"1e3", 1000},
      {"1.5E-2", 0.015},
      {"-2e+2", -200},
      {".5", 0.5},
      {"7.", 7},
      {"0", 0},
      {"123456789.125", 123456789.125},
      // Not numbers: 0.
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"1,5", 0},
      {"1.2.3", 0},
      {"1e", 0},
      {"e5", 0},
      {".", 0},
      {"-", 0},
      {"+-1", 0},
      {"1 2", 0},
      {"12abc", 0},
      {"0x10", 0},
      {"inf", 0},
      {"nan", 0},
      {"1e999", 0},
      {"- 1", 0},
  };
  // Each failure prints the input text in quotes, so empty and white-space cases are still told
  // apart.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseFloat(c.text), c.value) << '"' << c.text << '"';
}

// Switches LC_NUMERIC to a locale whose decimal separator is ",": an installed one, or one built
// here with localedef. False when neither is possible.
bool UseCommaLocale(const std::filesystem::path& scratch) {
  // setlocale returns null for a locale that is not installed, so the first name that loads wins.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) return true;
  // Without an installed one, a locale defining only LC_NUMERIC with a comma decimal point is
  // compiled into the scratch folder.
  std::filesystem::create_directories(scratch);
  std::ofstream(scratch / "comma.src") << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\n"
                                          "grouping 3;3\nEND LC_NUMERIC\n";
  const std::string command = "localedef -c -i '" + (scratch / "comma.src").string() + "' -f UTF-8 '" +
                              (scratch / "kez_comma.UTF-8").string() + "' >/dev/null 2>&1";
  // The exit status is not relied on; whether the build worked is judged by the setlocale call
  // that follows.
  [[maybe_unused]] const int status = std::system(command.c_str());  // warns about the categories left out
  ::setenv("LOCPATH", scratch.c_str(), 1);
  // LOCPATH makes setlocale search the scratch folder for the compiled locale; it is unset
  // straight after, and the locale already loaded stays in effect.
  const bool ok = std::setlocale(LC_NUMERIC, "kez_comma.UTF-8") != nullptr;
  ::unsetenv("LOCPATH");
  return ok;
}

TEST(ParseFloat, IgnoresTheProcessLocale) {
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("kez_locale_" + std::to_string(::getpid()));
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const bool switched = UseCommaLocale(scratch);
  if (switched) {
    // strtod follows the comma locale and stops at the '.', so "1.5" reads as 1.0; this confirms
    // the switch really took effect.
    EXPECT_DOUBLE_EQ(std::strtod("1.5", nullptr), 1.0) << "the comma locale is not in effect";
  }
  // Level files always use a decimal point: the user's locale must not turn "1.5" into 0 or 1.
  EXPECT_DOUBLE_EQ(ParseFloat("1.5"), 1.5);
  EXPECT_DOUBLE_EQ(ParseFloat(" -2.25e1 "), -22.5);
  EXPECT_DOUBLE_EQ(ParseFloat("1,5"), 0);
  // Restored and cleaned up before the skip, because GTEST_SKIP returns from the test body.
  std::setlocale(LC_NUMERIC, saved.c_str());
  std::filesystem::remove_all(scratch);
  if (!switched) GTEST_SKIP() << "no comma-separator locale could be had; checked in the C locale only";
}

TEST(ParseInt, Table) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // A "$", "x" or "0x" prefix (either case) means hex, and up to eight hex digits wrap into 32
  // bits, so $FFFFFFFF is -1 and 0x80000000 is INT32_MIN; decimals must fit the signed range;
  // leading blanks pass but trailing ones do not, and no sign may come before a hex prefix.
  const Case cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+13", 13},
      {"  8", 8},
      {"$1F", 31},
      {"0x10", 16},
      {"0XfF", 255},
      {"x1a", 26},
      {"X7", 7},
      {"$FFFFFFFF", -1},
      {"0x80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"0000000000012", 12},
      // Not 32-bit integers: 0.
      {"2147483648", 0},
      {"-2147483649", 0},
      {"99999999999999999999", 0},
      {"12a", 0},
      {"8 ", 0},
      {"", 0},
      {" ", 0},
      {"-", 0},
      {"$", 0},
      {"0x", 0},
      {"$123456789", 0},
      {"$1G", 0},
      {"-$10", 0},
      {"1.5", 0},
      {"--1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << '"' << c.text << '"';
}

class FindGameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("kez_findgamefile_" + std::to_string(::getpid()));
    // The tree is root/bin/textures/a.jpg plus root/secret.txt, which lies outside the folder that
    // BaseDir is pointed at.
    std::filesystem::create_directories(root / "bin" / "textures");
    std::ofstream(root / "bin" / "textures" / "a.jpg") << "x";
    std::ofstream(root / "secret.txt") << "x";
    // BaseDir is a global, so it is saved here and restored in TearDown to keep other tests
    // unaffected.
    savedBase = BaseDir;
    BaseDir = (root / "bin").string();
  }
  void TearDown() override {
    BaseDir = savedBase;
    std::filesystem::remove_all(root);
  }

  std::filesystem::path root;
  std::string savedBase;
};

TEST_F(FindGameFileTest, ExistingFilesKeepTheRequestedSpelling) {
  // The result is BaseDir, two backslashes, then the name exactly as requested; the upper-case
  // request is found even though the file on disk is lower case.
  EXPECT_EQ(FindGameFile("textures\\a.jpg"), BaseDir + "\\\\textures\\a.jpg");
  EXPECT_EQ(FindGameFile("textures/a.jpg"), BaseDir + "\\\\textures/a.jpg");
  EXPECT_EQ(FindGameFile("TEXTURES\\A.JPG"), BaseDir + "\\\\TEXTURES\\A.JPG");
}

TEST_F(FindGameFileTest, MissingDirectoriesAndEscapingNamesGiveEmpty) {
  const char* refused[] = {
      "textures\\b.jpg",  // missing
      "textures",         // a folder, not a file
      "",
      "..\\secret.txt",  // exists, but outside BaseDir
      "textures/../../secret.txt",
      "/etc/passwd",
      "\\etc\\passwd",
  };
  // Each refused name yields an empty string: missing files, folders, the empty name, names
  // climbing out of BaseDir, and absolute paths.
  for (const char* name : refused) EXPECT_EQ(FindGameFile(name), "") << '"' << name << '"';

  BaseDir.clear();  // not set: nothing is looked up at the file-system root
  // With BaseDir empty, even a name that would resolve from the file-system root is refused.
  EXPECT_EQ(FindGameFile("etc/passwd"), "");
}

}  // namespace
