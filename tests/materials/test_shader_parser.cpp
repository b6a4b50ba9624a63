// Tests of the shader script parser: script snippets and the fields they must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "materials/Kez_Shader_System.h"

namespace {

using Check = std::function<void(const TShader&)>;

// One table row: a label shown in failure output, the shader body to parse, and the checks to run
// on the result.
struct Snippet {
  const char* what;
  std::string body;  // lines joined with "\n"; the shader's own braces are not part of it
  Check check;
};

// Each test gets a fresh manager over a folder the tests write no scripts to, so ParseShader is
// driven directly with bodies written in the tests.
class ShaderParser : public ::testing::Test {
 protected:
  // A manager over an empty folder: no scripts, only the collection the parser appends to.
  TShaderManager manager{std::filesystem::temp_directory_path().string() + "/kez-no-scripts"};

  // ParseShader appends a shader to the manager, so the last index is the one just parsed.
  const TShader& Parse(const std::string& body, const std::string& name = "textures/test/shader") {
    manager.ParseShader(name, body);
    return manager.GetShader(manager.Count() - 1);
  }

  // All rows share one manager, so shaders pile up. Each row still checks only the shader its own
  // body produced.
  void RunTable(const std::vector<Snippet>& table) {
    for (const Snippet& s : table) {
      SCOPED_TRACE(s.what);
      s.check(Parse(s.body));
    }
  }
};

// at() makes a missing stage fail the test with an exception instead of reading past the end.
const TLayer& Stage(const TShader& s, int i) { return s.Stages.at(i); }

// An empty body keeps every default. The name gets backslashes but keeps its case, Cull is 1028
// (the keyword table's value for front), Sort is 3 and SkyMode is -1.
TEST_F(ShaderParser, NewShaderDefaults) {
  const TShader& s = Parse("", "textures/base/Wall");
  EXPECT_EQ(s.Name, "textures\\base\\Wall");
  EXPECT_EQ(s.Cull, 1028);
  EXPECT_EQ(s.Sort, 3);
  EXPECT_EQ(s.SkyMode, -1);
  EXPECT_EQ(s.StageCount, 0);
  EXPECT_FALSE(s.IsSky);
  EXPECT_TRUE(s.SourceText.empty());
}

// Shader-level keywords match without regard to case. sort takes its own names, not the keyword
// table's large sky and trans values, or a number. A number keeps only its low byte, so 300 - 256
// gives 44. An unknown sort word leaves Sort at 3 and PolygonOffset off.
TEST_F(ShaderParser, ShaderLevelKeywords) {
  RunTable({
      {"sort decal", "sort decal",
       [](const TShader& s) {
         EXPECT_TRUE(s.PolygonOffset);
         EXPECT_EQ(s.Sort, 3);
       }},
      {"sort sky", "sort sky", [](const TShader& s) { EXPECT_EQ(s.Sort, 2); }},
      {"sort trans", "sort trans", [](const TShader& s) { EXPECT_EQ(s.Sort, 7); }},
      {"sort 10", "sort 10", [](const TShader& s) { EXPECT_EQ(s.Sort, 10); }},
      {"sort 300 keeps the low byte", "sort 300", [](const TShader& s) { EXPECT_EQ(s.Sort, 44); }},
      {"sort foo", "sort foo",
       [](const TShader& s) {
         EXPECT_EQ(s.Sort, 3);
         EXPECT_FALSE(s.PolygonOffset);
       }},
      {"polygonoffset", "polygonoffset", [](const TShader& s) { EXPECT_TRUE(s.PolygonOffset); }},
      {"cull none", "cull none", [](const TShader& s) { EXPECT_EQ(s.Cull, 0); }},
      {"cull disable", "cull disable", [](const TShader& s) { EXPECT_EQ(s.Cull, 0); }},
      {"cull twosided", "cull twosided", [](const TShader& s) { EXPECT_EQ(s.Cull, 0); }},
      {"cull back", "cull back", [](const TShader& s) { EXPECT_EQ(s.Cull, 1029); }},
      {"Cull Back, mixed case", "Cull Back", [](const TShader& s) { EXPECT_EQ(s.Cull, 1029); }},
      {"cull foo", "cull foo", [](const TShader& s) { EXPECT_EQ(s.Cull, -1); }},
      {"surfaceparm sum", "surfaceparm trans\nsurfaceparm nonsolid\nsurfaceparm nonopaque",
       [](const TShader& s) {
         // Surface flags add up keyword table values, with trans giving 8388608. nonopaque adds 0
         // but sets NonOpaque. An unknown word adds nothing rather than -1, and a bare surfaceparm
         // or a word like 1x is skipped.
         EXPECT_EQ(s.SurfaceFlags, 8388608 + 131072);
         EXPECT_TRUE(s.NonOpaque);
       }},
      {"unknown surface word first", "surfaceparm foo\nsurfaceparm water",
       [](const TShader& s) { EXPECT_EQ(s.SurfaceFlags, 16777216); }},
      {"surfaceparm alone and a bad number are skipped", "surfaceparm\nsurfaceparm 1x\nsurfaceparm 4",
       [](const TShader& s) { EXPECT_EQ(s.SurfaceFlags, 4); }},
      {"skyparms with a box", "skyparms env/space 512 -",
       [](const TShader& s) {
         EXPECT_TRUE(s.IsSky);
         EXPECT_EQ(s.SkyMode, 2);
         // A sky name gives six face names in rt, lf, ft, bk, up, dn order, lowercased and with
         // backslashes; all six texture ids are still 0. A first word of -, full or digits gives
         // SkyMode 1 instead of 2.
         const std::vector<std::string> names{"env\\space_rt", "env\\space_lf", "env\\space_ft",
                                              "env\\space_bk", "env\\space_up", "env\\space_dn"};
         EXPECT_EQ(s.SkyBoxNames, names);
         EXPECT_EQ(s.SkyBoxTextures, std::vector<std::uint32_t>(6, 0));
       }},
      {"skyparms -", "skyparms - 512 -",
       [](const TShader& s) {
         EXPECT_EQ(s.SkyMode, 1);
         EXPECT_TRUE(s.IsSky);
       }},
      {"skyparms full", "skyparms full 512 -", [](const TShader& s) { EXPECT_EQ(s.SkyMode, 1); }},
      {"skyparms digits", "skyparms 512 - -", [](const TShader& s) { EXPECT_EQ(s.SkyMode, 1); }},
      {"skyParms mixed case", "skyParms Env/Sky1",
       [](const TShader& s) { EXPECT_EQ(s.SkyBoxNames.at(4), "env\\sky1_up"); }},
      {"fogparms with spaced parentheses", "fogparms ( 0.5 0.3 0.1 ) 1024",
       [](const TShader& s) {
         EXPECT_TRUE(s.IsFog);
         EXPECT_EQ(s.FogColor, (std::array<float, 4>{0.5f, 0.3f, 0.1f, 1.0f}));
         EXPECT_FLOAT_EQ(s.FogDistance, 1024);
       }},
      {"fogparms with tight parentheses reads other words", "fogparms (0.5 0.3 0.1) 1024",
       [](const TShader& s) {
         // Words split only on spaces, so (0.5 and 0.1) stay joined. Colour is read from words 2
         // to 4, giving 0.3, then 0 for the unreadable 0.1), then 1024. Distance is read from word
         // 6, which is missing and reads 0.
         EXPECT_EQ(s.FogColor, (std::array<float, 4>{0.3f, 0.0f, 1024.0f, 1.0f}));
         EXPECT_FLOAT_EQ(s.FogDistance, 0);
       }},
      {"deformvertexes autosprite", "deformvertexes autosprite",
       [](const TShader& s) {
         EXPECT_EQ(s.Cull, 0);
         ASSERT_EQ(s.DeformCount, 1);
         EXPECT_EQ(s.Deforms[0].Kind, 5);
       }},
      {"deformvertexes wave", "deformVertexes wave 100 sin 0 1 0 0.5",
       [](const TShader& s) {
         ASSERT_EQ(s.DeformCount, 1);
         EXPECT_EQ(s.Deforms[0].Kind, 1);
         // Params take the words after the kind in order, with the wave name turned into its
         // number (sin 1, and triangle 2 below). Unused slots stay 0; an unknown kind gives 255.
         EXPECT_EQ(s.Deforms[0].Params, (std::array<float, 8>{100, 1, 0, 1, 0, 0.5f, 0, 0}));
       }},
      {"deformvertexes move", "deformvertexes move 0 0 3 triangle 0 1 0 0.2",
       [](const TShader& s) {
         EXPECT_EQ(s.Deforms.at(0).Kind, 4);
         EXPECT_EQ(s.Deforms[0].Params, (std::array<float, 8>{0, 0, 3, 2, 0, 1, 0, 0.2f}));
       }},
      {"deformvertexes unknown", "deformvertexes bogus 1 2",
       [](const TShader& s) { EXPECT_EQ(s.Deforms.at(0).Kind, 255); }},
      {"map names", "qer_editorimage textures/a/b.tga\ndiffusemap textures/d.tga\nspecularmap textures/s.tga",
       [](const TShader& s) {
         EXPECT_EQ(s.EditorImage, "textures\\a\\b.tga");
         EXPECT_EQ(s.DiffuseMap, "textures\\d.tga");
         EXPECT_EQ(s.SpecularMap, "textures\\s.tga");
       }},
      {"bumpmap addnormals", "bumpmap addnormals(textures/a_local.tga,heightmap(textures/a_h.tga,4))",
       [](const TShader& s) { EXPECT_EQ(s.BumpMap, "textures\\a_local.tga"); }},
      {"nopicmip and nomipmap", "nopicmip\nnomipmap",
       [](const TShader& s) {
         EXPECT_TRUE(s.NoPicmip);
         EXPECT_TRUE(s.NoMipmaps);
       }},
  });
}

// Stages are the { } blocks in the body. Keywords ignore case, comments and commented lines are
// skipped, and texture names are lowercased with backslashes.
TEST_F(ShaderParser, StageKeywords) {
  RunTable({
      {"one plain stage", "{\nmap textures/base/wall.tga\n}",
       [](const TShader& s) {
         ASSERT_EQ(s.StageCount, 1);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"textures\\base\\wall.tga"});
         EXPECT_EQ(Stage(s, 0).FrameCount, 1);
         // These are the stage defaults that later rows compare against.
         EXPECT_TRUE(Stage(s, 0).DepthWrite);
         EXPECT_FALSE(Stage(s, 0).Blend);
         EXPECT_EQ(Stage(s, 0).DepthFunc, 515);
         EXPECT_EQ(Stage(s, 0).AlphaFunc, 519);
         EXPECT_FLOAT_EQ(Stage(s, 0).AlphaRef, 1.0f);
       }},
      {"{ map on one line", "{ map $lightmap\n}",
       [](const TShader& s) {
         // Text after { on the same line is read as the stage's first line.
         ASSERT_EQ(s.StageCount, 1);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"$lightmap"});
       }},
      {"mixed case and tabs", "{\n\tMap\tTextures/Foo.TGA // note\n// map other.tga\n}",
       [](const TShader& s) {
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"textures\\foo.tga"});
       }},
      {"map clamp and clampmap", "{\nmap clamp textures/a.tga\n}\n{\nclampmap textures/b.tga\n}",
       [](const TShader& s) {
         ASSERT_EQ(s.StageCount, 2);
         EXPECT_TRUE(Stage(s, 0).Clamp);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"textures\\a.tga"});
         EXPECT_TRUE(Stage(s, 1).Clamp);
         EXPECT_EQ(Stage(s, 1).Textures, std::vector<std::string>{"textures\\b.tga"});
       }},
      {"alphafunc gt0", "{\nalphafunc gt0\n}",
       [](const TShader& s) {
         // An alpha test turns depth writing off. gt0 gives reference 0, and ge128 gives 518 with
         // reference 0.5.
         EXPECT_EQ(Stage(s, 0).AlphaFunc, 516);
         EXPECT_FLOAT_EQ(Stage(s, 0).AlphaRef, 0.0f);
         EXPECT_TRUE(Stage(s, 0).AlphaTest);
         EXPECT_FALSE(Stage(s, 0).DepthWrite);
       }},
      {"alphafunc ge128", "{\nalphaFunc GE128\n}",
       [](const TShader& s) {
         EXPECT_EQ(Stage(s, 0).AlphaFunc, 518);
         EXPECT_FLOAT_EQ(Stage(s, 0).AlphaRef, 0.5f);
         EXPECT_FALSE(Stage(s, 0).DepthWrite);
       }},
      {"animmap 8", "{\nanimmap 8 a.tga b.tga c.tga\n}",
       [](const TShader& s) {
         // The first word is frames per second, and FrameTime is 1000 divided by it in whole
         // milliseconds: 8 gives 125, 3 gives 333, and 16 gives 62 (62.5 rounded to even). 0 or a
         // non-number gives 0, yet the frames are still read; every later word is a frame.
         EXPECT_EQ(Stage(s, 0).FrameCount, 3);
         EXPECT_EQ(Stage(s, 0).FrameTime, 125);
         EXPECT_FLOAT_EQ(Stage(s, 0).AnimFrequency, 8);
         EXPECT_EQ(Stage(s, 0).Textures.size(), 3u);
       }},
      {"animmap 3", "{\nanimmap 3 a b\n}", [](const TShader& s) { EXPECT_EQ(Stage(s, 0).FrameTime, 333); }},
      {"animmap half to even", "{\nanimmap 16 a b\n}",
       [](const TShader& s) { EXPECT_EQ(Stage(s, 0).FrameTime, 62); }},
      {"animmap 0 divides by nothing", "{\nanimmap 0 a b\n}",
       [](const TShader& s) {
         EXPECT_EQ(Stage(s, 0).FrameTime, 0);
         EXPECT_EQ(Stage(s, 0).FrameCount, 2);
       }},
      {"animmap without a number", "{\nanimmap fast a b\n}",
       [](const TShader& s) { EXPECT_EQ(Stage(s, 0).FrameTime, 0); }},
      {"animmap with ten frames keeps all names", "{\nanimmap 10 f0 f1 f2 f3 f4 f5 f6 f7 f8 f9\n}",
       [](const TShader& s) {
         EXPECT_EQ(Stage(s, 0).FrameCount, 10);
         EXPECT_EQ(Stage(s, 0).Textures.size(), 10u);
       }},
      {"blendfunc gl_one gl_zero on the first stage", "{\nmap a\nblendfunc gl_one gl_zero\n}",
       [](const TShader& s) {
         // Even gl_one gl_zero turns depth writing off, though it is not counted as blending and
         // leaves the shader opaque.
         EXPECT_FALSE(Stage(s, 0).Blend);
         EXPECT_FALSE(s.Translucent);
         EXPECT_FALSE(Stage(s, 0).DepthWrite);
       }},
      {"blendfunc add on the first stage", "{\nmap a\nblendFunc add\n}",
       [](const TShader& s) {
         EXPECT_TRUE(Stage(s, 0).Blend);
         EXPECT_TRUE(s.Translucent);
         EXPECT_FALSE(Stage(s, 0).DepthWrite);
         // add gives 1 for both factors, the table's value for gl_one. A blend on the first stage
         // makes the shader translucent.
         EXPECT_EQ(Stage(s, 0).BlendSrc, 1);
         EXPECT_EQ(Stage(s, 0).BlendDst, 1);
       }},
      {"depthwrite after blend takes translucency back", "{\nmap a\nblendfunc add\ndepthwrite\n}",
       [](const TShader& s) {
         // depthwrite after blendfunc turns depth writing back on and clears Translucent, so the
         // order of these lines matters.
         EXPECT_FALSE(s.Translucent);
         EXPECT_TRUE(Stage(s, 0).DepthWrite);
       }},
      {"filter on the second stage leaves the shader opaque",
       "{\nmap a\n}\n{\nmap $lightmap\nblendfunc gl_dst_color gl_zero\n}",
       [](const TShader& s) {
         ASSERT_EQ(s.StageCount, 2);
         // A blend on a later stage leaves Translucent as the first stage set it. blend gives 770
         // and 771, and filter gives 774 and 0.
         EXPECT_EQ(Stage(s, 1).BlendSrc, 774);
         EXPECT_EQ(Stage(s, 1).BlendDst, 0);
         EXPECT_TRUE(Stage(s, 1).Blend);
         EXPECT_FALSE(s.Translucent);
       }},
      {"blend on the second stage after a translucent first",
       "{\nmap a\nblendfunc blend\n}\n{\nmap b\nblendfunc filter\n}",
       [](const TShader& s) {
         EXPECT_TRUE(s.Translucent);
         EXPECT_EQ(Stage(s, 0).BlendSrc, 770);
         EXPECT_EQ(Stage(s, 0).BlendDst, 771);
         EXPECT_EQ(Stage(s, 1).BlendSrc, 774);
       }},
      {"blendfunc bumpmap and diffusemap stages",
       "{\nblendfunc bumpmap\nmap a_n\n}\n{\nblendfunc diffusemap\nmap a_d\n}",
       [](const TShader& s) {
         // bumpmap and diffusemap mark the stage's role instead of blending, so the shader stays
         // opaque.
         EXPECT_TRUE(Stage(s, 0).BumpMapStage);
         EXPECT_FALSE(Stage(s, 0).Blend);
         EXPECT_TRUE(Stage(s, 1).DiffuseMapStage);
         EXPECT_FALSE(s.Translucent);
       }},
      {"blendfunc of one unknown word keeps the factors", "{\nblendfunc gl_one\n}",
       [](const TShader& s) {
         // An unrecognised one-word blendfunc still marks blending and translucency, but BlendSrc
         // stays 770 and depth writing stays on.
         EXPECT_TRUE(Stage(s, 0).Blend);
         EXPECT_EQ(Stage(s, 0).BlendSrc, 770);
         EXPECT_TRUE(Stage(s, 0).DepthWrite);
         EXPECT_TRUE(s.Translucent);
       }},
      {"rgbgen identitylighting", "{\nrgbgen identityLighting\n}",
       [](const TShader& s) {
         // The colour equals ColorShift of grey 128 by 5 from the word tests.
         EXPECT_EQ(Stage(s, 0).Color, (std::array<std::uint8_t, 4>{255, 255, 255, 128}));
         EXPECT_EQ(Stage(s, 0).RGBGenCount, 1);
         EXPECT_EQ(Stage(s, 0).RGBGens.at(0).Kind, 0);
       }},
      {"rgbgen vertex", "{\nrgbgen vertex\n}",
       [](const TShader& s) { EXPECT_TRUE(Stage(s, 0).VertexColors); }},
      {"rgbgen wave", "{\nrgbGen wave sin 0.5 0.25 0 2\n}",
       [](const TShader& s) {
         // wave reads function, base, amplitude, phase and frequency in order, and leaves Color
         // white. An unknown rgbgen gives Kind 255.
         const TWave& w = Stage(s, 0).RGBGens.at(0).Wave;
         EXPECT_EQ(Stage(s, 0).RGBGens[0].Kind, 2);
         EXPECT_EQ(w.Func, 1);
         EXPECT_FLOAT_EQ(w.Base, 0.5f);
         EXPECT_FLOAT_EQ(w.Amplitude, 0.25f);
         EXPECT_FLOAT_EQ(w.Frequency, 2);
         EXPECT_EQ(Stage(s, 0).Color, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
       }},
      {"rgbgen unknown", "{\nrgbgen const ( 1 0 0 )\n}",
       [](const TShader& s) { EXPECT_EQ(Stage(s, 0).RGBGens.at(0).Kind, 255); }},
      {"tcmod turb skips the base", "{\ntcmod turb 5 0.25 0 1\n}",
       [](const TShader& s) {
         // turb drops its first number: of 5 0.25 0 1, only 0.25, 0 and 1 are kept, from slot 1
         // on.
         ASSERT_EQ(Stage(s, 0).TexModCount, 1);
         EXPECT_EQ(Stage(s, 0).TexMods[0].Kind, 6);
         EXPECT_EQ(Stage(s, 0).TexMods[0].Params, (std::array<float, 6>{0, 0.25f, 0, 1, 0, 0}));
       }},
      {"tcmod foo", "{\ntcmod foo 1 2\n}",
       [](const TShader& s) {
         // An unknown tcmod is still counted, with Kind 0, where unknown deform and rgbgen kinds
         // give 255.
         ASSERT_EQ(Stage(s, 0).TexModCount, 1);
         EXPECT_EQ(Stage(s, 0).TexMods[0].Kind, 0);
       }},
      {"tcmod scroll, scale, stretch, transform in order",
       "{\ntcmod scroll 0.5 -1\ntcMod scale 2\ntcmod stretch sin 1 0.1 0 0.5\ntcmod transform 1 0 0 1 0.5 "
       "0.25\n}",
       [](const TShader& s) {
         const TLayer& l = Stage(s, 0);
         ASSERT_EQ(l.TexModCount, 4);
         EXPECT_EQ(l.TexMods[0].Kind, 3);
         EXPECT_FLOAT_EQ(l.TexMods[0].Params[1], -1);
         EXPECT_EQ(l.TexMods[1].Kind, 2);
         EXPECT_FLOAT_EQ(l.TexMods[1].Params[0], 2);
         EXPECT_FLOAT_EQ(l.TexMods[1].Params[1], 0);  // missing word reads 0
         EXPECT_EQ(l.TexMods[2].Wave.Func, 1);
         EXPECT_FLOAT_EQ(l.TexMods[2].Wave.Frequency, 0.5f);
         EXPECT_EQ(l.TexMods[3].Params, (std::array<float, 6>{1, 0, 0, 1, 0.5f, 0.25f}));
       }},
      {"rotate and scale keywords", "{\nrotate 30\nscale 2 3\n}",
       [](const TShader& s) {
         // rotate and scale on their own lines become tcmods of kinds 1 and 2.
         ASSERT_EQ(Stage(s, 0).TexModCount, 2);
         EXPECT_EQ(Stage(s, 0).TexMods[0].Kind, 1);
         EXPECT_FLOAT_EQ(Stage(s, 0).TexMods[0].Params[0], 30);
         EXPECT_EQ(Stage(s, 0).TexMods[1].Kind, 2);
         EXPECT_FLOAT_EQ(Stage(s, 0).TexMods[1].Params[1], 3);
       }},
      {"alphagen with five words", "{\nalphagen wave sin 0 1\n}",
       [](const TShader& s) {
         // The five-word line is read as function, base and amplitude; phase and frequency read 0.
         // The seven-word line in the next row is ignored.
         const TWave& w = Stage(s, 0).AlphaWave;
         EXPECT_EQ(w.Func, 1);
         EXPECT_FLOAT_EQ(w.Amplitude, 1);
         EXPECT_FLOAT_EQ(w.Phase, 0);
         EXPECT_FLOAT_EQ(w.Frequency, 0);
       }},
      {"alphagen with seven words is ignored", "{\nalphagen wave sin 0 1 0 1\n}",
       [](const TShader& s) {
         EXPECT_EQ(Stage(s, 0).AlphaWave.Func, 0);
         EXPECT_FLOAT_EQ(Stage(s, 0).AlphaWave.Amplitude, 0);
       }},
      {"tcgen and depthfunc", "{\ntcgen environment\ndepthfunc equal\n}\n{\ntcgen foo\ndepthfunc foo\n}",
       [](const TShader& s) {
         // Unknown tcgen and depthfunc words leave TexGen 0 and DepthFunc at the default 515.
         EXPECT_EQ(Stage(s, 0).TexGen, 1);
         EXPECT_EQ(Stage(s, 0).DepthFunc, 514);
         EXPECT_EQ(Stage(s, 1).TexGen, 0);
         EXPECT_EQ(Stage(s, 1).DepthFunc, 515);
       }},
      {"videomap and hsurface", "{\nvideomap video/intro.roq\n}\n{\nhsurface dynamic_texture\n}",
       [](const TShader& s) {
         EXPECT_TRUE(Stage(s, 0).Dynamic);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"video\\intro.roq"});
         EXPECT_TRUE(Stage(s, 1).Dynamic);
       }},
      {"stage words after the stage are shader words", "{\nmap a\n}\nmap b\nblendfunc add",
       [](const TShader& s) {
         // Once the block closes, map and blendfunc are shader-level lines, so they add no stage
         // texture and no translucency.
         ASSERT_EQ(s.StageCount, 1);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"a"});
         EXPECT_FALSE(s.Translucent);
       }},
      {"third-level blocks are ignored", "{\nmap a\n{\nmap b\n}\nblendfunc add\n}",
       [](const TShader& s) {
         // A nested block is skipped whole, but lines after it still belong to the stage.
         ASSERT_EQ(s.StageCount, 1);
         EXPECT_EQ(Stage(s, 0).Textures, std::vector<std::string>{"a"});
         EXPECT_TRUE(s.Translucent);
       }},
      {"unclosed stage is not counted", "{\nmap a",
       [](const TShader& s) {
         // A stage whose } never comes stays in Stages but is left out of StageCount.
         EXPECT_EQ(s.StageCount, 0);
         EXPECT_EQ(s.Stages.size(), 1u);
       }},
      {"surplus brace fills the source text", "cull none\r\n}\r\n",
       [](const TShader& s) { EXPECT_EQ(s.SourceText, "cull none\r\n}\r\n"); }},
  });
}

// A line missing a word its keyword needs raises EShaderParseError and stops the shader there. The
// shader stays in the collection with the stages closed so far, and later lines such as sort 5 are
// never read.
TEST_F(ShaderParser, BadLineEndsTheShaderKeepingWhatWasRead) {
  struct Case {
    const char* what;
    std::string body;
    int stagesClosed;
  };
  const Case cases[] = {
      {"cull alone", "{\nmap a\n}\ncull\n{\nmap b\n}", 1},
      {"map alone", "{\nmap\n}", 0},
      {"map clamp alone", "{\nmap clamp\n}", 0},
      {"transform short", "{\ntcmod transform 1 0 0\n}", 0},
      {"cull 1x", "{\nmap a\n}\ncull 1x\nsort 5", 1},
      {"deform wave without numbers", "deformvertexes wave", 0},
      {"sort alone inside a stage", "{\nsort\n}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = manager.Count();
    EXPECT_THROW(manager.ParseShader("textures/bad", c.body), EShaderParseError);
    ASSERT_EQ(manager.Count(), before + 1);  // the partly read shader stays
    const TShader& s = manager.GetShader(before);
    EXPECT_EQ(s.StageCount, c.stagesClosed);
    EXPECT_EQ(s.Sort, 3);
  }
  // The message gives the missing word's index (1 for a bare cull) and the line as written.
  try {
    manager.ParseShader("textures/bad", "cull");
  } catch (const EShaderParseError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1) in line \"cull\"");
  }
}

}  // namespace
