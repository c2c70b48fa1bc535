/*
 * Checks equality, containment and normalisation of Windows paths as pure string work: each test
 * walks a table of inputs and expected results, and a failure prints the inputs of the case that
 * broke.
 */
#include "core/util/winpath.h"

#include <gtest/gtest.h>

namespace sorvia {
namespace {

TEST(WindowsPaths, EqualityIgnoresAsciiCaseSlashesAndTrailingSeparators) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The bytes C3 89 and C3 A9 are the UTF-8 forms of É and é, which must stay different.
  const Case cases[] = {
      {"C:\\Photos\\Day", "c:/photos/day", true},
      {"C:\\Photos\\Day\\", "C:\\Photos\\Day", true},
      {"C:\\", "c:/", true},
      {"C:\\Photos", "C:\\Photo", false},
      {"C:\\\xC3\x89t\xC3\xA9", "C:\\\xC3\xA9t\xC3\xA9", false},  // only ASCII letters fold
      {"/home/a/Photos", "/home/a/photos", true},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsPathEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

// A plain prefix test would put C:\PhotosOut inside C:\Photos, so a match has to end at a
// component boundary. A path counts as within itself.
TEST(WindowsPaths, WithinIsComponentWise) {
  struct Case {
    const char* child;
    const char* parent;
    bool within;
  };
  const Case cases[] = {
      {"C:\\Photos\\Out", "C:\\Photos", true},
      {"c:/photos/out/deeper", "C:\\PHOTOS\\", true},
      {"C:\\Photos", "C:\\Photos", true},
      {"C:\\PhotosOut", "C:\\Photos", false},
      {"C:\\Pho", "C:\\Photos", false},
      {"C:\\anything", "C:\\", true},
      {"D:\\Photos", "C:\\Photos", false},
  };
  for (const auto& c : cases) EXPECT_EQ(windowsPathIsWithin(c.child, c.parent), c.within) << c.child << " in " << c.parent;
}

TEST(WindowsPaths, Normalisation) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A ".." removes the component before it but cannot climb above a drive root, so C:/.. stays
  // C:\, while ../up has nothing to remove and keeps its dots.
  const Case cases[] = {
      {"C:/Photos/./Day 1/", "C:\\Photos\\Day 1"},
      {"C:\\Photos\\\\Day\\..\\Night", "C:\\Photos\\Night"},
      {"C:/", "C:\\"},
      {"C:/..", "C:\\"},
      {"\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
      {"rel/./a/../b", "rel\\b"},
      {"../up", "..\\up"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeWindowsPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace sorvia
