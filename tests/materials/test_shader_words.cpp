// Tests of the shader keyword table and the script line functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials/Kez_Shader_System.h"
#include "materials/shaderValues.h"
#include "platform/MessageBox.h"

namespace {

// The table holds 106 distinct words. Where a word appears twice, the later value wins, as sky and
// trans show.
TEST(ShaderKeywords, HoldsEveryWordOnceWithTheLaterValueOfRepeatedWords) {
  EXPECT_EQ(ShaderKeywords().ValueCount(), 106);
  EXPECT_EQ(ShaderKeywords().GetValue("sky"), 134217728);
  EXPECT_EQ(ShaderKeywords().GetValue("trans"), 8388608);
}

// A word starting with a digit is converted as an integer, hexadecimal included (0x10 gives 16).
// Any other word is looked up, and an unknown one gives -1, so -5 gives -1.
TEST(LookupShaderValue, Table) {
  struct Case {
    const char* word;
    std::int32_t value;
  };
  const Case cases[] = {
      {"gl_one", 1},
      {"GL_ONE", -1},  // lookups are case-sensitive
      {"12", 12},
      {"0", 0},
      {"0x10", 16},
      {"-5", -1},  // not digit-led: looked up, not converted
      {"exactvertex", 5},
      {"vertex", 5},
      {"back", 1029},
      {"backsided", 1029},
      {"front", 1028},
      {"twosided", 0},
      {"sky", 134217728},
      {"trans", 8388608},
      {"nonopaque", 0},
      {"gl_src_alpha_saturate", 776},
      {"def_autosprite2", 6},
      {"inversesawtooth", 5},
      {"ge128", 518},
      {"lightingdiffuse", 7},
      {"monsterslickwest", 0},
      {"nomipmaps", 67108864},
      {"foo", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(LookupShaderValue(c.word), c.value);
  }
}

TEST(LookupShaderValue, DigitLedWordThatIsNoIntegerRaises) {
  // Digit-led words that are not whole integers in range, the overflowing one included, raise
  // EConvertError instead of giving -1.
  for (const char* word : {"1.5", "1x", "99999999999", "0xg"}) {
    SCOPED_TRACE(word);
    EXPECT_THROW(LookupShaderValue(word), EConvertError);
  }
}

TEST(LookupShaderValue, EmptyWordShowsMessageAndGivesMinusOne) {
  // The word goes between value and not, so an empty word leaves two spaces in the text.
  platform::MessageCapture capture;
  EXPECT_EQ(LookupShaderValue(""), -1);
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text, "value  not found in lookup list!");
}

// CleanLine cuts from the first // or #, even with no space before it. It turns tabs into spaces,
// drops a trailing \r and trims both ends, keeping inner runs of spaces. SplitWords skips empty
// words, so parentheses stay attached to touching numbers.
TEST(ShaderLineFunctions, CleanLineAndSplitWords) {
  struct Case {
    std::string line;
    std::string clean;
    std::vector<std::string> words;  // of the cleaned line
  };
  const std::vector<Case> cases = {
      {"\tmap textures/a.tga // comment", "map textures/a.tga", {"map", "textures/a.tga"}},
      {"# whole line comment", "", {}},
      {"blendfunc\tgl_one\t gl_zero\r", "blendfunc gl_one  gl_zero", {"blendfunc", "gl_one", "gl_zero"}},
      {"  rgbgen   wave sin 0 1 # note // more",
       "rgbgen   wave sin 0 1",
       {"rgbgen", "wave", "sin", "0", "1"}},
      {"fogparms ( 1 0 0 ) 512", "fogparms ( 1 0 0 ) 512", {"fogparms", "(", "1", "0", "0", ")", "512"}},
      {"fogparms (1 0 0) 512", "fogparms (1 0 0) 512", {"fogparms", "(1", "0", "0)", "512"}},
      {"cull none// comment", "cull none", {"cull", "none"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(CleanLine(c.line), c.clean);
    EXPECT_EQ(SplitWords(CleanLine(c.line)), c.words);
  }
  EXPECT_EQ(SplitWords("( 1 0 0 )").size(), 5u);
  EXPECT_EQ(SplitWords("(1 0 0)").size(), 3u);
}

TEST(ShaderLineFunctions, WordHelpers) {
  const std::vector<std::string> words{"tcmod", "scroll", "1"};
  // WordOrZero gives "0" for any index outside the list, negative ones too. IsAllDigits needs at
  // least one character and accepts digits only.
  EXPECT_EQ(WordOrZero(words, 2), "1");
  EXPECT_EQ(WordOrZero(words, 3), "0");
  EXPECT_EQ(WordOrZero(words, -1), "0");
  EXPECT_FALSE(IsAllDigits(""));
  EXPECT_TRUE(IsAllDigits("512"));
  EXPECT_FALSE(IsAllDigits("-1"));
  EXPECT_FALSE(IsAllDigits("1.5"));
  EXPECT_EQ(SlashToBackslash("textures/base/a.tga"), "textures\\base\\a.tga");
}

TEST(ShaderLineFunctions, AddNormalsSource) {
  struct Case {
    const char* word;
    const char* source;
  };
  // AddNormalsSource takes the first argument of addnormals(...) in any case. A word without that
  // prefix comes back unchanged.
  const Case cases[] = {
      {"addnormals(textures/a_local.tga,heightmap(textures/a_h.tga,4))", "textures/a_local.tga"},
      {"AddNormals(textures/b.tga,heightmap(textures/b_h.tga,4))", "textures/b.tga"},
      {"textures/plain_local.tga", "textures/plain_local.tga"},
      {"addnormals(textures/c.tga)", "textures/c.tga"},  // no second image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(AddNormalsSource(c.word), c.source);
  }
}

TEST(ShaderLineFunctions, ColorShift) {
  using Color = std::array<std::uint8_t, 4>;
  struct Case {
    Color in;
    float factor;
    Color out;
  };
  // Each colour channel is multiplied by the factor; if the largest then passes 255, all three are
  // scaled so it is 255, and alpha is untouched. Example: 200,100,50 by 2 gives 400,200,100, and
  // times 255/400 that becomes 255,127,63.
  const Case cases[] = {
      {{128, 128, 128, 128}, 5.0f, {255, 255, 255, 128}},  // the overbright grey of identitylighting
      {{200, 100, 50, 7}, 2.0f, {255, 127, 63, 7}},        // largest channel to 255, others in proportion
      {{0, 0, 0, 9}, 5.0f, {0, 0, 0, 9}},
      // No channel above 1 after brightening: only scaled back to bytes.
      {{100, 50, 0, 0}, 1.0f, {100, 50, 0, 0}},
      {{100, 50, 10, 0}, 2.0f, {200, 100, 20, 0}},
  };
  for (const Case& c : cases) {
    Color color = c.in;
    ColorShift(color, c.factor);
    EXPECT_EQ(color, c.out) << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]) << " x" << c.factor;
  }
}

TEST(ShaderLineFunctions, SplitLinesAcceptsAllThreeLineEnds) {
  // A final line end adds no empty line, an empty line between two ends is kept, and empty text
  // gives no lines.
  const std::vector<std::string> expected{"a", "b", "c", "", "d"};
  EXPECT_EQ(SplitLines("a\r\nb\rc\n\nd"), expected);
  EXPECT_EQ(SplitLines("a\nb\nc\r\n\r\nd\n"), expected);
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(ShaderLineFunctions, NormalizeShaderName) {
  // Only a dot in the last path part starts an extension, so base.dir keeps its dot.
  EXPECT_EQ(NormalizeShaderName("textures/base/wall.tga"), "textures\\base\\wall");
  EXPECT_EQ(NormalizeShaderName("textures/base.dir/wall"), "textures\\base.dir\\wall");
  EXPECT_EQ(NormalizeShaderName("noext"), "noext");
}

}  // namespace
