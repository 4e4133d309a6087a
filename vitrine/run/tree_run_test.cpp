#include "vitrine/run/tree_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lib/ini_file/ini_file.h"
#include "lib/platform/scratch_folder.h"

namespace {

using TreeRunTest = platform::testing::ScratchFolder;

// A folder's settings say which text blocks came from a configuration above its own, settled in
// the walk: the folders below one with a configuration, and without one of their own, take every
// block from above and share one marked copy, and no folder's marks reach another's settings.
TEST_F(TreeRunTest, InheritedBlocksAreSettledOnceForAChainOfFolders) {
  std::filesystem::create_directories("a/b/c");
  std::filesystem::create_directories("d");
  WriteFile("vitrine.ini", "[vitrine]\r\noutput=index.html\r\nTextBefore0=top\r\n");
  WriteFile("a/vitrine.ini", "[vitrine]\r\nTextBefore1=a's own\r\n");
  const platform::Folder top = Here();
  int error = 0;
  const IniFilePtr configuration = IniFile::Init(top, "vitrine.ini", "vitrine", "vitrine", &error);
  ASSERT_EQ(error, 0);
  TreeRun tree(VitrineOptions{}, *configuration, "vitrine.ini", top);
  ASSERT_EQ(tree.Walk(), "");
  const auto settings_of = [&](const std::string& path) -> const VitrineSettings* {
    for (std::size_t i = 0; i < tree.FolderCount(); ++i) {
      if (tree.PathOf(i) == path) return tree.SettingsOf(i);
    }
    return nullptr;
  };
  const VitrineSettings* const at_top = settings_of("");
  const VitrineSettings* const a = settings_of("a/");
  const VitrineSettings* const b = settings_of("a/b/");
  const VitrineSettings* const c = settings_of("a/b/c/");
  const VitrineSettings* const d = settings_of("d/");
  for (const VitrineSettings* settings : {at_top, a, b, c, d}) ASSERT_NE(settings, nullptr);
  EXPECT_EQ(at_top->text_before_inherited, ConfinedValues());
  EXPECT_EQ(a->text_before_inherited, ConfinedValues(0b01));
  EXPECT_EQ(b->text_before_inherited, ConfinedValues(0b11));
  EXPECT_EQ(d->text_before_inherited, ConfinedValues(0b01));
  EXPECT_EQ(b, c);
  EXPECT_NE(d, at_top);
  EXPECT_EQ(b->text_before[1], "a's own");
}

}  // namespace
