// Tests of the shader manager's script discovery, splitting and required names, over small
// script folders written by the tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlobalUnits/Kez_Global.h"
#include "materials/ContentFolder.h"
#include "materials/Kez_Shader_System.h"

namespace {

using testsupport::ContentFolder;

// Collects each source's Name in the order the manager keeps them, so one vector comparison checks
// the whole split result.
std::vector<std::string> SourceNames(const TShaderManager& m) {
  std::vector<std::string> names;
  for (const TShaderSrc& s : m.Sources) names.push_back(s.Name);
  return names;
}

// Script files are listed per folder: scripts/ then shaders/ with .shader, then materials/ with
// .mtr. Within a folder, names sort without regard to case, so A comes before b. Other extensions
// in these folders are skipped, and a file name already found hides a later one whatever its case.
TEST(ShaderDiscovery, OrderOfFoldersAndHidingByFileName) {
  ContentFolder content;
  content.Write("scripts/b.shader", "");
  content.Write("scripts/A.shader", "");
  content.Write("scripts/common.shader", "");
  content.Write("scripts/notes.txt", "");
  content.Write("shaders/COMMON.shader", "");  // hidden by scripts/common.shader
  content.Write("shaders/other.shader", "");
  content.Write("materials/m.mtr", "");
  content.Write("materials/m.shader", "");  // wrong extension for this folder
  content.Write("game/scripts/common.shader", "");
  content.Write("game/materials/other.mtr", "");

  const std::string base = content.Root();
  {
    TShaderManager m(base);
    const std::vector<std::string> expected{base + "scripts/A.shader", base + "scripts/b.shader",
                                            base + "scripts/common.shader", base + "shaders/other.shader",
                                            base + "materials/m.mtr"};
    EXPECT_EQ(m.ScriptFiles, expected);
  }
  // A game folder is searched first and hides base files of the same name.
  GameDir = "game";
  // The folders are scanned during construction, so GameDir only needs to be set around this line.
  // The root is passed without its final separator, and the BaseDirectory check below shows the
  // separator is added back.
  TShaderManager m(content.Root().substr(0, base.size() - 1));  // no trailing separator given
  // GameDir is global, so it is cleared right after construction to keep it out of the other
  // tests.
  GameDir.clear();
  const std::vector<std::string> expected{
      base + "game/scripts/common.shader", base + "game/materials/other.mtr", base + "scripts/A.shader",
      base + "scripts/b.shader",           base + "shaders/other.shader",     base + "materials/m.mtr"};
  EXPECT_EQ(m.ScriptFiles, expected);
  EXPECT_EQ(m.BaseDirectory, base);
}

// Files are split in file order. Each header gives a source whose Body is the text between its
// outer braces, with comments and indentation removed and lines joined by \r. Text before a header
// and a table line give no source, and quotes around a name are dropped.
TEST(ShaderSplitting, HeaderStylesBodiesAndStrayText) {
  ContentFolder content;
  content.Write("scripts/a_one.shader",
                "// leading comment\n"
                "text before any header\n"
                "textures/base/sky {\n"
                "  skyparms env/sky 512 -\n"
                "}\n"
                "textures/base/wall\n"
                "{\n"
                "\t{\n"
                "\t\tmap textures/base/wall.tga // image\n"
                "\t}\n"
                "}\n"
                "\"textures/quoted\"\n"
                "{\n"
                "cull none\n"
                "}\n");
  // CR line ends, a material table, and no final newline.
  content.Write("scripts/B_Two.Shader",
                "table sinTable { 0 1 0 -1 }\r"
                "textures/two/a\r{\r\tsurfaceparm nodraw\r}\r"
                "textures/two/b\r\n{\r\n{\r\nmap $lightmap\r\n}\r\n}");
  // A stray "}" ends the file's shaders.
  content.Write("scripts/c_three.shader",
                "textures/three/a\n{\ncull none\n}\n}\ntextures/three/b\n{\n{\nmap b.tga\n}\n}\n");
  // A name repeated from an earlier file still gets its own source (index 6). A shader whose
  // closing brace never comes still gets a source, with an empty Body.
  content.Write("scripts/d_four.shader",
                "textures/base/wall\n{\ncull back\n}\ntextures/four/open\n{\ncull none\n");

  TShaderManager m(content.Root());
  const std::vector<std::string> names{"textures\\base\\sky",  "textures\\base\\wall", "textures\\quoted",
                                       "textures\\two\\a",     "textures\\two\\b",     "textures\\three\\a",
                                       "textures\\base\\wall", "textures\\four\\open"};
  ASSERT_EQ(SourceNames(m), names);
  EXPECT_EQ(m.SourceCount, 8);

  EXPECT_EQ(m.Sources[0].Body, "skyparms env/sky 512 -");
  EXPECT_EQ(m.Sources[0].FileTitle, "a_one");
  // The stage's braces stay; the first is preceded by an empty line.
  EXPECT_EQ(m.Sources[1].Body, "\r{\rmap textures/base/wall.tga\r}");
  EXPECT_EQ(m.Sources[2].Body, "cull none");
  EXPECT_EQ(m.Sources[3].Body, "surfaceparm nodraw");
  // FileTitle is the file name lowercased and without its extension, so B_Two.Shader gives b_two.
  EXPECT_EQ(m.Sources[3].FileTitle, "b_two");
  EXPECT_EQ(m.Sources[4].Body, "\r{\rmap $lightmap\r}");
  EXPECT_EQ(m.Sources[5].Body, "cull none");
  EXPECT_EQ(m.Sources[7].Body, "");  // never closed

  // The first definition of a name wins.
  EXPECT_EQ(m.IndexOfSource("textures/base/wall.tga"), 1);
  // Lookups ignore case and drop a final extension after turning / into \\. So
  // textures/base/wall.tga finds index 1, the first of the two wall sources, and a name defined
  // after a stray } gives -1.
  EXPECT_EQ(m.IndexOfSource("TEXTURES\\TWO\\B"), 4);
  EXPECT_EQ(m.IndexOfSource("textures/three/b"), -1);
}

// A brace on a header line moves to its own line, leaving the header's trailing space. Comments,
// indentation and empty lines go, and a line starting with table in any case is dropped whole. A {
// with text after it stays as written.
TEST(ShaderSplitting, NormalizeScriptMovesHeaderBracesAndDropsTables) {
  const std::vector<std::string> in{"textures/a {",      "  map x // c", "}",       "",
                                    "Table foo { 1 2 }", "textures/b",   "{ map y", "}"};
  const std::vector<std::string> out{"textures/a ", "{", "map x", "}", "textures/b", "{ map y", "}"};
  EXPECT_EQ(NormalizeScript(in), out);
}

// Each required name is lowercased, given backslashes and stripped of its extension, then kept
// once in sorted order. So four calls here leave three names.
TEST(ShaderRequiredNames, NormalisedSortedAndUnique) {
  ContentFolder content;
  TShaderManager m(content.Root());
  m.RequireShader("textures/base/wall.tga");
  m.RequireShader("TEXTURES\\BASE\\WALL");
  m.RequireShader("textures/a/z");
  m.RequireShader("Textures/A/B.jpg");
  const std::vector<std::string> expected{"textures\\a\\b", "textures\\a\\z", "textures\\base\\wall"};
  EXPECT_EQ(m.RequiredShaders, expected);
  m.ClearRequiredShaders();
  EXPECT_TRUE(m.RequiredShaders.empty());
}

}  // namespace
