/*
 * Checks how BuildColorLookup turns an escape count into a colour: the colour method picks a slot
 * from the count, and CurrentMap gives that slot's colour. The tests begin with the state StartUp
 * fills, and those that change the map or the method rebuild before looking, since the lookup is a
 * plain table that does not follow such changes. The cutoff method leaves entries 0 and 255 alone,
 * so what they hold depends on earlier builds.
 */
#include "display/color_lookup.h"

#include <gtest/gtest.h>

#include "shell/main_loop.h"

namespace cardioid {
namespace {

ProgramState Started() {
  ProgramState state;
  StartUp(state);
  return state;
}

// No build call is needed here, because StartUp itself leaves a finished cutoff lookup. The map is
// then 0 to 15, so a colour equals its slot: 252 and 245 are the ends of slot 1, and 244 is the
// top of slot 2.
TEST(ColorLookup, StartUpCutoff) {
  const ProgramState s = Started();
  for (const auto& [count, color] : {std::pair{254, 0},
                                     {253, 0},
                                     {252, 1},
                                     {250, 1},
                                     {245, 1},
                                     {244, 2},
                                     {100, 6},
                                     {129, 6},
                                     {3, 14},
                                     {2, 15},
                                     {1, 15},
                                     {255, 0},
                                     {0, 0}}) {
    EXPECT_EQ(s.ColorLookup[count], color) << count;
  }
}

// The band table of the cutoff method, read through a map whose slots all
// differ; counts 0 and 255 keep whatever they held.
TEST(ColorLookup, CutoffBandsTakeTheirSlots) {
  struct Band {
    int slot, low, high;
  };
  ProgramState s = Started();
  // The map runs backwards, so a slot number mistaken for a colour shows up: slot 1 must give 14.
  for (int16_t k = 0; k < 16; ++k) s.CurrentMap[k] = static_cast<int16_t>(15 - k);
  s.ColorLookup[0] = 99;
  s.ColorLookup[255] = 77;
  BuildColorLookup(s);
  for (const Band b : {Band{0, 253, 254},
                       {1, 245, 252},
                       {2, 215, 244},
                       {3, 190, 214},
                       {4, 160, 189},
                       {5, 130, 159},
                       {6, 100, 129},
                       {7, 85, 99},
                       {8, 65, 84},
                       {9, 40, 64},
                       {10, 15, 39},
                       {11, 8, 14},
                       {12, 6, 7},
                       {13, 4, 5},
                       {14, 3, 3},
                       {15, 1, 2}}) {
    for (int count = b.low; count <= b.high; ++count) {
      EXPECT_EQ(s.ColorLookup[count], 15 - b.slot) << count;
    }
  }
  EXPECT_EQ(s.ColorLookup[0], 99);
  EXPECT_EQ(s.ColorLookup[255], 77);
}

// The slot is 15 minus the count mod 16: 17 leaves 1, which gives 14. Unlike cutoff, this method
// also writes entries 0 (slot 15) and 255 (slot 0).
TEST(ColorLookup, ModularWrapsEverySixteen) {
  ProgramState s = Started();
  s.colorMethod = ColorMethod::Modular;
  BuildColorLookup(s);
  for (const auto& [count, color] :
       {std::pair{1, 14}, {15, 0}, {16, 15}, {17, 14}, {255, 0}, {0, 15}}) {
    EXPECT_EQ(s.ColorLookup[count], color) << count;
  }
}

TEST(ColorLookup, CutoffWithRainbowMap) {
  ProgramState s = Started();
  s.CurrentMap = s.RainbowMap;
  BuildColorLookup(s);
  // Count 100 falls in slot 6, whose rainbow colour is 2.
  EXPECT_EQ(s.ColorLookup[100], 2);
  EXPECT_EQ(s.ColorLookup[2], 15);
}

TEST(ColorLookup, CutoffKeepsWhatAModularBuildLeftInZeroAnd255) {
  ProgramState s = Started();
  // The modular build puts this 4 in entry 255 through slot 0, and cutoff must leave it there,
  // while 253 gets its 4 from cutoff's own slot 0.
  s.CurrentMap[0] = 4;
  s.colorMethod = ColorMethod::Modular;
  BuildColorLookup(s);
  s.colorMethod = ColorMethod::Cutoff;
  BuildColorLookup(s);
  EXPECT_EQ(s.ColorLookup[255], 4);
  EXPECT_EQ(s.ColorLookup[253], 4);
  EXPECT_EQ(s.ColorLookup[0], s.CurrentMap[15]);
  const auto before = s.ColorLookup;
  BuildColorLookup(s);
  EXPECT_EQ(s.ColorLookup, before);
}

TEST(StartUp, TablesAndValues) {
  const ProgramState s = Started();
  EXPECT_EQ(s.CutoffThresholds.front(), 255);
  EXPECT_EQ(s.CutoffThresholds.back(), 1);
  EXPECT_EQ(s.RainbowMap, (ColorMap{0, 8, 1, 9, 3, 11, 2, 10, 6, 14, 4, 12, 5, 13, 7, 15}));
  EXPECT_EQ(s.NormalMap, (ColorMap{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(s.CurrentMap, s.NormalMap);
  EXPECT_EQ(s.MaxX, 639);
  EXPECT_EQ(s.MaxY, 199);
  EXPECT_EQ(s.adapter, Adapter::LeadingEdge);
  EXPECT_EQ(s.colorMethod, ColorMethod::Cutoff);
  EXPECT_TRUE(s.WorkFile.empty());
}

}  // namespace
}  // namespace cardioid
