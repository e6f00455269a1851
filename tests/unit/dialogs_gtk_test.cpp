#include "platform/gtk/dialogs_gtk.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fx::platform {
namespace {

struct FilterCase {
  std::string filter;
  std::vector<FileType> types;
};

TEST(FileTypesFromFilter, BuildsOneEntryPerPair) {
  const FilterCase cases[] = {
      {"Ensamblador z80 (.asm)|*.asm", {{"Ensamblador z80 (.asm)", {"*.[aA][sS][mM]"}}}},
      {"Efectos Brolt Tracker (.fx)|*.fx|Todos los archivos (*.*)|*.*",
       {{"Efectos Brolt Tracker (.fx)", {"*.[fF][xX]"}}, {"Todos los archivos (*.*)", {"*"}}}},
      {"", {}},
      {"Sin patr\xF3n", {}},                  // a label alone is dropped
      {"A|*.a|B", {{"A", {"*.[aA]"}}}},       // ... also after a pair
      {"A|*.a||B|*.b", {{"A", {"*.[aA]"}}}},  // an empty piece ends the list
      {"Varios|*.FX; *.xml;;", {{"Varios", {"*.[fF][xX]", "*.[xX][mM][lL]"}}}},
      {"Datos|dato?.*", {{"Datos", {"[dD][aA][tT][oO]?.*"}}}},
  };
  for (const auto& c : cases) {
    const std::vector<FileType> types = FileTypesFromFilter(c.filter);
    ASSERT_EQ(types.size(), c.types.size()) << c.filter;
    for (std::size_t i = 0; i < types.size(); ++i) {
      EXPECT_EQ(types[i].label, c.types[i].label) << c.filter;
      EXPECT_EQ(types[i].globs, c.types[i].globs) << c.filter;
    }
  }
}

TEST(FileTypesFromFilter, ShowsLabelsInUtf8) {
  const std::vector<FileType> types = FileTypesFromFilter("Canci\xF3n \x80|*.cnc");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].label, "Canci\xC3\xB3n \xE2\x82\xAC");
}

}  // namespace
}  // namespace fx::platform
