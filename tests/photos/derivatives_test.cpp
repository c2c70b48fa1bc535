/*
 * Exercises the making of a preview and a thumbnail JPEG from a source photo. The tests write
 * generated images into a temporary folder, run the generator and decode its files to compare
 * sizes and sampled pixels. For orientation, the stored pixels are turned so that the tag should
 * undo it, and four coloured quadrants show whether the result stands upright. Colours are
 * compared with a tolerance because JPEG is lossy.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "core/photos/derivatives.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/photos/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace sorvia::test {
namespace {

namespace fs = std::filesystem;

// Only the paths of the outputs are named here; their folders are left for the generator to
// create. Runs within one test overwrite the same two files.
class Derivatives : public ::testing::Test {
 protected:
  TempDir dir;
  std::string source(const std::string& name, const std::string& bytes) {
    return pathToUtf8(writeFile(dir / ("src/" + name), bytes));
  }
  std::string preview() const { return pathToUtf8(dir / "out/previews/p.jpg"); }
  std::string thumbnail() const { return pathToUtf8(dir / "out/thumbnails/p.jpg"); }
  Image readPreview() const { return decodeJpegForTest(readFileBytes(preview())); }
  Image readThumbnail() const { return decodeJpegForTest(readFileBytes(thumbnail())); }
};

TEST_F(Derivatives, WritesBothFilesAndReturnsTheirDigests) {
  const auto src = source("a.jpg", encodeTestJpeg(quadrants(1200, 800)));
  for (int threads : {1, 2}) {
    DerivativeConfig config;
    config.threadsPerPhoto = threads;
    const auto assets = generateDerivatives(config, preview(), src, thumbnail());
    EXPECT_EQ(assets.previewSha256, sha256OfFile(preview())) << threads;
    EXPECT_EQ(assets.thumbnailSha256, sha256OfFile(thumbnail())) << threads;
    // No .tmp neighbour may remain beside a finished file.
    EXPECT_FALSE(fs::exists(preview() + ".tmp"));
    EXPECT_FALSE(fs::exists(thumbnail() + ".tmp"));

    const Image p = readPreview(), t = readThumbnail();
    EXPECT_EQ(p.width, 1200);  // small enough: kept
    EXPECT_EQ(p.height, 800);
    EXPECT_EQ(t.width, 400);
    // 800 * 400 / 1200 is 266.67, which rounds to 267.
    EXPECT_EQ(t.height, 267);
  }
}

TEST_F(Derivatives, APreviewThatCannotBeWrittenIsTheErrorWhicheverWriteEndsFirst) {
  const auto src = source("a.jpg", encodeTestJpeg(quadrants(120, 80)));
  // A plain file at this path means p.jpg cannot be written below it, while the thumbnail folder
  // stays usable. The error must therefore name the preview with one thread or two.
  writeFile(dir / "out/previews", "a file where the folder should be");
  for (int threads : {1, 2}) {
    DerivativeConfig config;
    config.threadsPerPhoto = threads;
    try {
      generateDerivatives(config, preview(), src, thumbnail());
      ADD_FAILURE() << "written with " << threads << " threads";
    } catch (const fs::filesystem_error& e) {
      const std::string named = pathToUtf8(e.path1());
      EXPECT_NE(named.find("previews"), std::string::npos) << e.what();
      EXPECT_EQ(named.find("thumbnails"), std::string::npos) << e.what();
    }
  }
}

TEST_F(Derivatives, LargePhotoIsFittedIntoBothEdges) {
  const auto src = source("wide.png", encodeTestPng(quadrants(2000, 500)));
  generateDerivatives(kDerivativeConfig, preview(), src, thumbnail());
  // The longer edge sets the scale: 1600 / 2000 is 0.8, so 500 becomes 400. For the thumbnail it
  // is 0.2, giving 400 by 100.
  EXPECT_EQ(readPreview().width, 1600);
  EXPECT_EQ(readPreview().height, 400);
  EXPECT_EQ(readThumbnail().width, 400);
  EXPECT_EQ(readThumbnail().height, 100);
}

// Quadrant colours of the upright image: red top left, green top right, blue bottom left,
// white bottom right.
void expectUprightQuadrants(const Image& img, const std::string& what) {
  const int w = img.width, h = img.height;
  // Samples are taken mid-quadrant, away from the borders where JPEG blends colours. A tolerance
  // of 30 absorbs the loss, while any two quadrants differ by at least 200 in some channel.
  auto near = [&](int x, int y, Rgba want) {
    const Rgba got = pixelAt(img, x, y);
    EXPECT_NEAR(got.r, want.r, 30) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, 30) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, 30) << what << " at " << x << "," << y;
  };
  near(w / 4, h / 4, {200, 0, 0, 255});
  near(3 * w / 4, h / 4, {0, 200, 0, 255});
  near(w / 4, 3 * h / 4, {0, 0, 200, 255});
  near(3 * w / 4, 3 * h / 4, {255, 255, 255, 255});
}

// The stored form of the upright quadrant image under an orientation tag.
Image storedQuadrants(int uprightW, int uprightH, int orientation) {
  // Orientations 5 to 8 include a quarter turn, so an upright 240 by 160 image is stored as 160 by
  // 240.
  const bool swap = orientation >= 5;
  const int sw = swap ? uprightH : uprightW, sh = swap ? uprightW : uprightH;
  const Image upright = quadrants(uprightW, uprightH);
  return makeImage(sw, sh, [&](int x, int y) {
    // Where the stored pixel lands once turned upright.
    int ux = x, uy = y;
    // For orientation 6 and an upright 240 by 160 image, sh is 240: stored pixel (0, 0) gets ux =
    // 240 - 1 - 0 = 239 and uy = 0, the upright top right corner. Orientation 1 matches no case
    // and keeps its coordinates.
    switch (orientation) {
      case 2: ux = sw - 1 - x; break;
      case 3: ux = sw - 1 - x; uy = sh - 1 - y; break;
      case 4: uy = sh - 1 - y; break;
      case 5: ux = y; uy = x; break;
      case 6: ux = sh - 1 - y; uy = x; break;
      case 7: ux = sh - 1 - y; uy = sw - 1 - x; break;
      case 8: ux = y; uy = sw - 1 - x; break;
    }
    return pixelAt(upright, ux, uy);
  });
}

TEST_F(Derivatives, EveryOrientationGivesUprightDerivativesInEachFormat) {
  // Small edges keep the images small; the fitting is the same as with the real ones.
  const DerivativeConfig small{160, 40, 85};
  for (int o = 1; o <= 8; ++o) {
    const Image stored = storedQuadrants(240, 160, o);
    const std::string exif = exifWithOrientation(o);
    const std::pair<std::string, std::string> sources[] = {
        {"jpeg", encodeTestJpeg(stored, {.quality = 90, .exif = exif})},
        {"png", encodeTestPng(stored, {.exif = exif})},
        {"webp", encodeTestWebp(stored, {.lossless = true, .exif = exif})},
    };
    for (const auto& [format, bytes] : sources) {
      const std::string what = format + " orientation " + std::to_string(o);
      generateDerivatives(small, preview(), source("o." + format, bytes), thumbnail());
      const Image p = readPreview(), t = readThumbnail();
      // 240 by 160 fitted to 160 gives a height of 106.67, so 107; fitted to 40 it gives 26.67, so
      // 27. These are asserts because sampling quadrants of a wrongly sized image would tell
      // nothing.
      ASSERT_EQ(p.width, 160) << what;
      ASSERT_EQ(p.height, 107) << what;
      ASSERT_EQ(t.width, 40) << what;
      ASSERT_EQ(t.height, 27) << what;
      expectUprightQuadrants(p, what + " preview");
      expectUprightQuadrants(t, what + " thumbnail");
    }
  }
}

TEST_F(Derivatives, PortraitWithOrientationSixStandsUpright) {
  // A camera held upright writes a landscape image tagged 6.
  const Image stored = storedQuadrants(800, 1200, 6);
  // Checks the fixture itself: the upright width of 800 must have become the stored height.
  ASSERT_EQ(stored.width, 1200);
  const auto src = source("portrait.jpg", encodeTestJpeg(stored, {.exif = exifWithOrientation(6)}));
  generateDerivatives(kDerivativeConfig, preview(), src, thumbnail());
  const Image p = readPreview();
  EXPECT_EQ(p.width, 800);
  EXPECT_EQ(p.height, 1200);
  expectUprightQuadrants(p, "portrait");
  // The pixels are already turned, so a tag carried over would make viewers turn them again.
  EXPECT_EQ(readFileBytes(preview()).find("Exif"), std::string::npos);
}

TEST_F(Derivatives, TransparencyBecomesWhite) {
  // The left half is red with alpha 0. Dropping the alpha would leave red, with green and blue
  // near 0; blending onto white brings all three channels near 255.
  const Image img = makeImage(40, 20, [](int x, int) {
    return x < 20 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 255, 255};
  }, true);
  generateDerivatives(kDerivativeConfig, preview(), source("t.png", encodeTestPng(img, {.kind = PngOptions::Kind::rgba})),
                      thumbnail());
  const Image p = readPreview();
  const Rgba clear = pixelAt(p, 5, 10), opaque = pixelAt(p, 35, 10);
  EXPECT_GE(clear.r, 245);
  EXPECT_GE(clear.g, 245);
  EXPECT_GE(clear.b, 245);
  EXPECT_LE(opaque.r, 20);
  EXPECT_GE(opaque.b, 230);
}

TEST_F(Derivatives, ForeignProfileIsConvertedToSrgb) {
  const Image grey = makeImage(32, 32, [](int, int) { return Rgba{128, 128, 128, 255}; });
  const auto src = source("linear.jpg", encodeTestJpeg(grey, {.icc = linearRgbProfile()}));
  generateDerivatives(kDerivativeConfig, preview(), src, thumbnail());
  // 128 / 255 is 0.502 in linear light, which the sRGB curve maps to about 0.737, or 188 of 255.
  // Ignoring the profile would leave about 128.
  EXPECT_NEAR(pixelAt(readPreview(), 16, 16).g, 188, 4);
  EXPECT_EQ(readFileBytes(preview()).find("ICC_PROFILE"), std::string::npos);
}

TEST_F(Derivatives, FailuresKeepTheirTypeAndTextAcrossTheWorker) {
  // The bytes begin as a JPEG does, with FF D8 FF, but hold no image that could be decoded.
  const auto corrupt = source("bad.jpg", "\xFF\xD8\xFF\xE0 not really a jpeg");
  try {
    // The source comes first here, whereas generateDerivatives takes it between the two output
    // paths; all are strings, so the compiler would not notice a mix-up.
    generateDerivativesInIsolate(corrupt, preview(), thumbnail());
    FAIL() << "no error";
  } catch (const ImageFormatException& e) {
    EXPECT_EQ(std::string(e.what()), "Unsupported or corrupt image: " + corrupt);
  }
  EXPECT_FALSE(fs::exists(preview()));

  // A missing source must stay a filesystem error and not turn into an image format error.
  EXPECT_THROW(generateDerivativesInIsolate(pathToUtf8(dir / "src/missing.jpg"), preview(), thumbnail()),
               fs::filesystem_error);

  // A good photo after two failures shows that they do not stop later calls from working.
  const auto good = source("ok.webp", encodeTestWebp(quadrants(64, 32)));
  const auto assets = generateDerivativesInIsolate(good, preview(), thumbnail());
  EXPECT_EQ(assets.previewSha256, sha256OfFile(preview()));
}

}  // namespace
}  // namespace sorvia::test
