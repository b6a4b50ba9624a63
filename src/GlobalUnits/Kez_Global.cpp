// Global engine state with its start-up values.
#include "GlobalUnits/Kez_Global.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "platform/FileSystem.h"

const TVector4 StandSize{8, 45, 8, 22.5f};
const TVector4 CrouchSize{8, 16, 8, 8};

// Every global with its start-up value, written once: the list gives both the definitions below
// and ResetGlobals, so the two can never disagree.
#define KEZ_GLOBALS(X)                                                         \
  X(int, ViewWidth, 0)                                                         \
  X(int, ViewHeight, 0)                                                        \
  X(float, FieldOfView, 45)                                                    \
  X(float, FarPlane, 4000)                                                     \
  X(float, WorldSize, 4000)                                                    \
  X(bool, View3DEnabled, true)                                                 \
  X(bool, GLReady, false)                                                      \
  X(bool, InVehicle, false)                                                    \
  X(bool, ShowNewtonCollision, false)                                          \
  X(bool, Paused, false)                                                       \
  X(bool, LevelLoaded, false)                                                  \
  X(TKeyStates, KeyState, {})                                                  \
  X(TVector4, PlayerSize, StandSize)                                           \
  X(bool, PlayerContact, false)                                                \
  X(TVector3, LastCameraStep, {})                                              \
  X(std::uint32_t, LogoTexture, 0)                                             \
  X(TVector3, ClearColor, (TVector3{40 / 255.0f, 111 / 255.0f, 162 / 255.0f})) \
  X(TVector3, TextColor, (TVector3{1, 1, 1}))                                  \
  X(float, FrameRate, 0)                                                       \
  X(std::int64_t, CounterFrequency, 0)                                         \
  X(std::int64_t, LastCounter, 0)                                              \
  X(std::uint32_t, FontListBase, 0)                                            \
  X(int, MouseX, 0)                                                            \
  X(int, MouseY, 0)                                                            \
  X(int, MouseMode, 0)                                                         \
  X(std::string, BaseDir, {})                                                  \
  X(std::string, GameDir, {})                                                  \
  X(int, ImageDecodeThreads, 0)

namespace {
using TKeyStates = std::array<std::uint8_t, 256>;
}  // namespace

#define KEZ_DEFINE_GLOBAL(type, name, start) type name = start;
KEZ_GLOBALS(KEZ_DEFINE_GLOBAL)
#undef KEZ_DEFINE_GLOBAL

void ResetGlobals() {
#define KEZ_RESET_GLOBAL(type, name, start) name = start;
  KEZ_GLOBALS(KEZ_RESET_GLOBAL)
#undef KEZ_RESET_GLOBAL
}

#undef KEZ_GLOBALS

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// True when s is exactly: digits with at most one ".", at least one digit, then an optional
// exponent ("e" or "E", optional sign, at least one digit). No sign in front, no blanks.
bool IsUnsignedDecimal(std::string_view s) {
  std::size_t i = 0, digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!IsDigit(s[i])) return false;
  return true;
}

int HexDigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Level files and shader scripts are written with a decimal point whatever the user's locale, so
// the text is read with "." as the separator in every locale (std::from_chars ignores the
// locale). "1,5" is not a number here and gives 0.
double ParseFloat(std::string_view s) {
  s = TrimBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!IsUnsignedDecimal(s)) return 0;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;  // out of range too
  return negative ? -value : value;
}

std::int32_t ParseInt(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);

  std::size_t prefix = 0;
  if (s.starts_with("0x") || s.starts_with("0X"))
    prefix = 2;
  else if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X'))
    prefix = 1;
  if (prefix > 0) {
    const std::string_view digits = s.substr(prefix);
    if (digits.empty() || digits.size() > 8) return 0;
    std::uint32_t pattern = 0;
    for (char c : digits) {
      const int v = HexDigitValue(c);
      if (v < 0) return 0;
      pattern = (pattern << 4) | static_cast<std::uint32_t>(v);
    }
    return static_cast<std::int32_t>(pattern);
  }

  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::int64_t value = 0;
  const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                      : std::numeric_limits<std::int32_t>::max();
  for (char c : s) {
    if (!IsDigit(c)) return 0;
    value = value * 10 + (c - '0');
    if (value > limit) return 0;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::string FindGameFile(std::string_view name) {
  // Names come from shader scripts and level files: never let one reach outside BaseDir.
  if (!platform::IsSafeRelativeName(name)) return {};
  if (BaseDir.empty()) return {};  // not set yet: the name would be read from the file-system root
  std::string path = BaseDir;
  path += '\\';
  path += GameDir;
  path += '\\';
  path += name;
  return platform::FileExists(path) ? path : std::string();
}
