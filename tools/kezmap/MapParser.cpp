// Tokenizer and recursive-descent reader for .map text, keeping the line of every token.
#include "MapParser.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "GlobalUnits/AsciiText.h"

namespace kezmap {

MapError::MapError(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message), line_(line) {}

std::string Entity::Value(std::string_view name) const {
  for (const auto& [key, value] : keys)
    if (asciitext::EqualNoCase(key, name)) return value;
  return {};
}

namespace {

// quoted tells a quoted "{" or "(" apart from the punctuation of the same text.
struct Token {
  std::string text;
  bool quoted = false;
  int line = 0;
};

// Hands out tokens with one token of lookahead and counts lines as it goes; text_ is a view, so
// the text must outlive the tokenizer.
class Tokenizer {
 public:
  Tokenizer(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  // Next token without consuming it; empty when the text is exhausted.
  const std::optional<Token>& Peek() {
    // Reads at most once per lookahead, so repeated Peek calls return the same token without
    // advancing.
    if (!peeked_) {
      next_ = Read();
      peeked_ = true;
    }
    return next_;
  }

  std::optional<Token> Next() {
    Peek();
    // Clearing the flag makes the next Peek read afresh instead of returning the token moved out
    // here.
    peeked_ = false;
    return std::move(next_);
  }

  int Line() const { return line_; }
  const std::string& File() const { return file_; }

 private:
  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n' || (c == '\r' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '\n'))) {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        // A "//" comment stops before its line break, so the break is still counted on the next
        // pass.
        return;
      }
    }
  }

  std::optional<Token> Read() {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return std::nullopt;
    Token t;
    t.line = line_;
    const char c = text_[pos_];
    if (c == '{' || c == '}' || c == '(' || c == ')') {
      t.text = std::string(1, c);
      ++pos_;
    } else if (c == '"') {
      t.quoted = true;
      ++pos_;
      while (true) {
        // Quoted text may not span lines, and it has no escapes: the next double quote always ends
        // it.
        if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
          throw MapError(file_, t.line, "unterminated quoted text");
        if (text_[pos_] == '"') break;
        t.text += text_[pos_++];
      }
      ++pos_;
    } else {
      // A bare word ends at blank space, a bracket, a brace or a quote, so "1)" reads as "1" and
      // then ")".
      while (pos_ < text_.size()) {
        const char d = text_[pos_];
        if (std::isspace(static_cast<unsigned char>(d)) || d == '(' || d == ')' || d == '"' || d == '{' ||
            d == '}')
          break;
        t.text += d;
        ++pos_;
      }
    }
    return t;
  }

  std::string_view text_;
  std::string file_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::optional<Token> next_;
  bool peeked_ = false;
};

// True only when strtod consumes the whole string, so "1e3" and "-0.5" pass while "", "12abc" and
// "1.5.2" fail.
bool IsNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size();
}

class Parser {
 public:
  Parser(std::string_view text, const std::string& file) : tok_(text, file) {}

  std::vector<Entity> Map() {
    std::vector<Entity> entities;
    // Every top-level token must be an unquoted "{"; the loop ends at end of text.
    while (const auto& t = tok_.Peek()) {
      if (t->text != "{" || t->quoted)
        Fail(t->line, "expected \"{\" to open an entity, found \"" + t->text + "\"");
      entities.push_back(ReadEntity());
    }
    return entities;
  }

 private:
  [[noreturn]] void Fail(int line, const std::string& message) { throw MapError(tok_.File(), line, message); }

  // End of text inside a block is reported at the line of the block's opening brace, not at the
  // last line.
  Token Expect(int openLine, const char* what) {
    auto t = tok_.Next();
    if (!t) Fail(openLine, std::string("unclosed brace: end of file while reading ") + what);
    return *t;
  }

  Entity ReadEntity() {
    Entity e;
    // Consumes the "{" that Map only peeked.
    e.line = tok_.Next()->line;
    while (true) {
      Token t = Expect(e.line, "this entity");
      // A key is a quoted token followed by a quoted value; an unquoted "{" nested in the entity
      // starts a brush or patch.
      if (t.quoted) {
        Token value = Expect(e.line, "this entity");
        if (!value.quoted) Fail(t.line, "key \"" + t.text + "\" has no quoted value");
        e.keys.emplace_back(t.text, value.text);
      } else if (t.text == "}") {
        return e;
      } else if (t.text == "{") {
        ReadBrushOrPatch(e, t.line);
      } else {
        Fail(t.line, "unexpected \"" + t.text + "\" in an entity");
      }
    }
  }

  // Chooses by the token after the brace without consuming it: patchDef2 is read, patchDef3 is
  // skipped and counted, brushDef3 is refused, brushDef adds its own inner braces, and anything
  // else is a plain list of sides.
  void ReadBrushOrPatch(Entity& e, int openLine) {
    const auto& first = tok_.Peek();
    if (!first) Fail(openLine, "unclosed brace: end of file while reading this brush");
    if (!first->quoted && first->text == "patchDef2") {
      e.patches.push_back(ReadPatch(openLine));
      return;
    }
    if (!first->quoted && first->text == "patchDef3") {
      SkipBlock(openLine);
      ++e.skippedPatches;
      return;
    }
    if (!first->quoted && first->text == "brushDef3")
      Fail(first->line, "\"brushDef3\" brushes are not supported; save the map in the Quake 3 format");
    const bool primitive = !first->quoted && first->text == "brushDef";
    if (primitive) {
      tok_.Next();
      Punct(openLine, "{");
    }
    Brush b;
    b.line = openLine;
    while (true) {
      Token t = Expect(openLine, "this brush");
      // The unquoted "}" that ends the loop closes the inner block for brushDef, whose outer brace
      // Punct then takes; a brush with no sides passes here.
      if (t.text == "}" && !t.quoted) break;
      if (t.text != "(" || t.quoted)
        Fail(t.line, "expected \"(\" to start a brush plane, found \"" + t.text + "\"");
      b.sides.push_back(ReadSide(openLine, t.line, primitive));
    }
    if (primitive) Punct(openLine, "}");
    e.brushes.push_back(std::move(b));
  }

  // patchDef2 { texture ( width height 0 0 0 ) ( width columns of ( height points of ( x y z s t ) ) ) } }
  Patch ReadPatch(int openLine) {
    Patch patch;
    patch.line = openLine;
    tok_.Next();  // patchDef2
    Punct(openLine, "{");
    Token tex = Expect(openLine, "this patch");
    if (tex.text == "(" || tex.text == ")" || tex.text == "{" || tex.text == "}" || tex.text.empty())
      Fail(tex.line, "expected a texture name, found \"" + tex.text + "\"");
    patch.texture = tex.text;
    Punct(openLine, "(");
    // Width and height come first, then three header numbers that are read only to be checked as
    // numbers.
    const double width = Number(openLine), height = Number(openLine);
    for (int k = 0; k < 3; ++k) Number(openLine);  // contents, flags, value: unused
    Punct(openLine, ")");
    // Real patches are at most 31 points a side; past a few hundred it is no patch.
    const auto size = [](double v) {
      // Odd whole numbers from 3 to 257: 5 passes, while 4, 5.5 and 259 fail.
      return v >= 3 && v <= 257 && v == std::floor(v) && static_cast<int>(v) % 2 == 1;
    };
    if (!size(width) || !size(height))
      Fail(tex.line, "a patch needs an odd number of control points from 3 to 257 each way, not " +
                         std::to_string(width) + " x " + std::to_string(height));
    patch.width = static_cast<int>(width);
    patch.height = static_cast<int>(height);
    patch.points.resize(static_cast<std::size_t>(patch.width) * patch.height);
    Punct(openLine, "(");
    // The file lists points column by column, each column holding height points, but they are
    // stored at r * width + c, so the stored grid is row-major.
    for (int c = 0; c < patch.width; ++c) {
      Punct(openLine, "(");
      for (int r = 0; r < patch.height; ++r) {
        Punct(openLine, "(");
        for (double& v : patch.points[static_cast<std::size_t>(r) * patch.width + c]) v = Number(openLine);
        Punct(openLine, ")");
      }
      Punct(openLine, ")");
    }
    Punct(openLine, ")");
    Punct(openLine, "}");
    // The last brace closes the block that ReadEntity opened, since the patch's caller does not
    // look for it.
    Punct(openLine, "}");
    return patch;
  }

  // Skips a patch: nested braces up to the one closing the patch.
  void SkipBlock(int openLine) {
    // Depth starts at 1 for the brace ReadEntity consumed; patchDef3 and its inner "{" raise it to
    // 2, and the final two "}" bring it to 0.
    int depth = 1;
    while (depth > 0) {
      Token t = Expect(openLine, "this patch");
      // Quoted tokens are skipped so that braces inside a name do not change the depth.
      if (t.quoted) continue;
      if (t.text == "{") ++depth;
      if (t.text == "}") --depth;
    }
  }

  double Number(int openLine) {
    Token t = Expect(openLine, "this brush");
    if (t.quoted || !IsNumber(t.text)) Fail(t.line, "expected a number, found \"" + t.text + "\"");
    // Safe to parse without checks here, since IsNumber has already required strtod to consume the
    // whole token.
    return std::strtod(t.text.c_str(), nullptr);
  }

  void Punct(int openLine, const char* p) {
    Token t = Expect(openLine, "this brush");
    if (t.quoted || t.text != p)
      Fail(t.line, std::string("expected \"") + p + "\", found \"" + t.text + "\"");
  }

  // The caller consumed the first point's "(", so only the second and third points read their own.
  BrushSide ReadSide(int openLine, int line, bool primitive) {
    BrushSide s;
    s.line = line;
    for (int p = 0; p < 3; ++p) {
      if (p > 0) Punct(openLine, "(");
      for (int k = 0; k < 3; ++k) s.points[p][k] = Number(openLine);
      Punct(openLine, ")");
    }
    if (primitive) {
      // ( ( a b c ) ( d e f ) ) texture [contents flags value]
      s.primitive = true;
      Punct(openLine, "(");
      for (auto& row : s.texMatrix) {
        Punct(openLine, "(");
        for (double& v : row) v = Number(openLine);
        Punct(openLine, ")");
      }
      Punct(openLine, ")");
    }
    Token tex = Expect(openLine, "this brush");
    if (tex.text == "(" || tex.text == ")" || tex.text == "{" || tex.text == "}" || tex.text.empty())
      Fail(tex.line, "expected a texture name, found \"" + tex.text + "\"");
    s.texture = tex.text;
    // Plain sides give shift, rotation and scale after the texture, while brushDef sides gave a
    // matrix before it.
    if (!primitive) {
      s.shift[0] = Number(openLine);
      s.shift[1] = Number(openLine);
      s.rotation = Number(openLine);
      s.scale[0] = Number(openLine);
      s.scale[1] = Number(openLine);
    }
    // Optional content flags, surface flags and value on the same line.
    int* extras[3] = {&s.contents, &s.surfaceFlags, &s.value};
    // Extras are taken only while the next token is an unquoted number on the side's own line, so
    // the next side's "(" or a new line stops them; strtol keeps the integer part, turning "1.5"
    // into 1.
    for (int* extra : extras) {
      const auto& t = tok_.Peek();
      if (!t || t->quoted || t->line != line || !IsNumber(t->text)) break;
      *extra = static_cast<int>(std::strtol(tok_.Next()->text.c_str(), nullptr, 10));
    }
    return s;
  }

  Tokenizer tok_;
};

}  // namespace

// Each call builds a fresh parser, so no state carries over between files.
std::vector<Entity> ParseMap(std::string_view text, const std::string& fileName) {
  return Parser(text, fileName).Map();
}

}  // namespace kezmap
