/*
 * Tests the photo pipeline from raw bytes to fitted JPEG files: size arithmetic, box resizing,
 * EXIF orientation, decoding, colour conversion and encoding. Inputs are mostly generated by the
 * fixtures, so the expected colours, sizes and tags are known in advance. The resize and
 * orientation tests compare against slow, simple models written here. The fitted routes are
 * checked by chaining: decodeFitted must equal decodeImage followed by fitUpright, and fittedJpegs
 * must equal encodeJpeg applied to what decodeFitted gives. Damaged input has to end in
 * ImageFormatException on each of these routes.
 */
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include "core/photos/image/image.h"
#include "core/util/files.h"
#include "tests/photos/image_fixtures.h"

namespace sorvia::test {
namespace {

using image::headReadsAsImage;
using image::decodeImage;
using image::ImageFormatException;
using image::Size;

// The longer side becomes the edge and the other follows in proportion: 4000 * 1600 / 6000 =
// 1066.67 gives 1067. The 10000x2 case would round 0.32 down to nothing, so a side is held at one
// pixel or more. Images already within the edge keep their size.
TEST(FitWithin, RoundsHalfAwayFromZeroAndNeverEnlarges) {
  struct Case {
    int w, h, edge;
    Size expected;
  };
  const Case cases[] = {
      {6000, 4000, 1600, {1600, 1067}}, {6000, 4000, 400, {400, 267}},  {4000, 6000, 1600, {1067, 1600}},
      {1200, 800, 1600, {1200, 800}},   {1200, 800, 400, {400, 267}},   {10000, 2, 1600, {1600, 1}},
      {1600, 1600, 1600, {1600, 1600}}, {1601, 1, 1600, {1600, 1}},     {3, 2, 2, {2, 1}},  // 1.333.. -> 1
      {4, 2, 3, {3, 2}},                                                                 // 1.5 -> 2
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image::fitWithin(c.w, c.h, c.edge), c.expected) << c.w << "x" << c.h << " in " << c.edge;
  }
}

// The exact area average, pixel by pixel, in double precision.
Image referenceBoxAverage(const Image& src, int tw, int th) {
  Image out{tw, th, src.channels, std::vector<std::uint8_t>(static_cast<std::size_t>(tw) * th * src.channels)};
  // Source pixels per target pixel. From 7 columns to 3 this is 2.33, so target column 0 covers
  // source columns 0 and 1 and a third of column 2.
  const double sx = static_cast<double>(src.width) / tw, sy = static_cast<double>(src.height) / th;
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      for (int c = 0; c < src.channels; ++c) {
        double sum = 0, area = 0;
        for (int j = 0; j < src.height; ++j) {
          // The overlap of the target row's span with source row j, in source pixels. Zero or less
          // means they do not meet. When enlarging 3 columns to 5, target column 1 spans 0.6 to
          // 1.2 and so takes 0.4 of column 0 and 0.2 of column 1.
          const double oy = std::min((y + 1) * sy, j + 1.0) - std::max(y * sy, static_cast<double>(j));
          if (oy <= 0) continue;
          for (int i = 0; i < src.width; ++i) {
            const double ox = std::min((x + 1) * sx, i + 1.0) - std::max(x * sx, static_cast<double>(i));
            if (ox <= 0) continue;
            sum += ox * oy * src.pixels[(static_cast<std::size_t>(j) * src.width + i) * src.channels + c];
            // Dividing by the summed area instead of sx * sy keeps the weights adding up to one
            // despite rounding in the overlaps.
            area += ox * oy;
          }
        }
        out.pixels[(static_cast<std::size_t>(y) * tw + x) * src.channels + c] =
            static_cast<std::uint8_t>(std::lround(sum / area));
      }
    }
  }
  return out;
}

// Compares boxResize with the slow model on random pixels, over shapes chosen to reach different
// numbers of source pixels in a target pixel.
TEST(BoxResize, MatchesTheExactAreaAverage) {
  struct Case {
    int sw, sh, tw, th, channels;
  };
  const Case cases[] = {
      {7, 5, 3, 2, 3},   // fractional edges both ways
      {10, 10, 3, 7, 3}, {9, 4, 9, 3, 3},  // one axis unchanged
      {5, 5, 1, 1, 3},   {13, 11, 4, 6, 4}, {6, 4, 3, 2, 3},  // whole blocks
      {3, 2, 5, 4, 3},   // enlarging still averages the covered area
      {2, 3, 9, 11, 4},  // one source row in several target rows at once
      // two to ten source pixels in a target pixel, RGB and RGBA; a lone target pixel is also
      // the row's last, whose store must stop at the row's end
      {17, 3, 16, 2, 3}, {17, 3, 16, 2, 4}, {11, 2, 6, 1, 3}, {11, 2, 6, 1, 4},
      {20, 2, 7, 1, 3},  {20, 2, 7, 1, 4},  {13, 2, 3, 1, 3}, {13, 2, 3, 1, 4},
      {31, 2, 6, 1, 3},  {31, 2, 6, 1, 4},  {47, 2, 6, 2, 3}, {47, 2, 6, 2, 4},
      {61, 2, 7, 1, 3},  {61, 2, 7, 1, 4},  {9, 2, 1, 1, 3},  {9, 2, 1, 1, 4},
  };
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 random(42);
  for (const auto& c : cases) {
    Image src{c.sw, c.sh, c.channels, std::vector<std::uint8_t>(static_cast<std::size_t>(c.sw) * c.sh * c.channels)};
    for (auto& v : src.pixels) v = static_cast<std::uint8_t>(random() % 256);
    const Image got = image::boxResize(src, c.tw, c.th);
    const Image want = referenceBoxAverage(src, c.tw, c.th);
    ASSERT_EQ(got.width, c.tw);
    ASSERT_EQ(got.height, c.th);
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
      // One level of difference is allowed, for results that the two computations round to
      // different sides.
      ASSERT_NEAR(got.pixels[i], want.pixels[i], 1) << c.sw << "x" << c.sh << "->" << c.tw << "x" << c.th << " at " << i;
    }
  }
}

// Whole blocks need no fractional weights, so no tolerance is given: 0, 10, 20 and 30 average to
// 15, and the reds 100, 200, 100 and 0 average to 100.
TEST(BoxResize, AveragesWholeBlocksExactly) {
  // 4x2 -> 2x1: each target pixel is the mean of a 2x2 block.
  Image src{4, 2, 3, {0, 0, 0, 10, 10, 10, 100, 0, 0, 200, 0, 0,  //
                      20, 20, 20, 30, 30, 30, 100, 0, 0, 0, 0, 0}};
  const Image out = image::boxResize(src, 2, 1);
  EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{15, 15, 15, 100, 0, 0}));
}

// Turns applied independently of the code under test, to make the stored form of an upright
// image for each orientation.
Image mapPixels(const Image& src, int w, int h, const std::function<std::pair<int, int>(int, int)>& from) {
  // The function is asked, for each target pixel, which source pixel belongs there. Every target
  // pixel is thus written exactly once, and w and h are the size after the turn.
  Image out{w, h, src.channels, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * src.channels)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      auto [sx, sy] = from(x, y);
      for (int c = 0; c < src.channels; ++c) {
        out.pixels[(static_cast<std::size_t>(y) * w + x) * src.channels + c] =
            src.pixels[(static_cast<std::size_t>(sy) * src.width + sx) * src.channels + c];
      }
    }
  }
  return out;
}
Image flipH(const Image& s) { return mapPixels(s, s.width, s.height, [&](int x, int y) { return std::pair{s.width - 1 - x, y}; }); }
Image flipV(const Image& s) { return mapPixels(s, s.width, s.height, [&](int x, int y) { return std::pair{x, s.height - 1 - y}; }); }
// Width and height change places here, and the two rotations inherit that.
Image transpose(const Image& s) { return mapPixels(s, s.height, s.width, [](int x, int y) { return std::pair{y, x}; }); }
// The top left pixel stays put in the transpose, then the mirror takes it to the top right, which
// is a clockwise quarter turn. Mirroring vertically instead takes it to the bottom left.
Image rotateClockwise(const Image& s) { return flipH(transpose(s)); }
Image rotateAnticlockwise(const Image& s) { return flipV(transpose(s)); }

// The stored image that a camera writes for an upright scene under each orientation tag.
Image storedFor(const Image& upright, int orientation) {
  // This is the inverse of what a viewer does. Tag 6 asks for a clockwise turn, so its stored form
  // is turned anticlockwise, and tag 8 the other way round. The other cases undo themselves, so
  // they look the same in both directions.
  switch (orientation) {
    case 2: return flipH(upright);
    case 3: return flipH(flipV(upright));
    case 4: return flipV(upright);
    case 5: return transpose(upright);
    case 6: return rotateAnticlockwise(upright);
    case 7: return flipH(flipV(transpose(upright)));
    case 8: return rotateClockwise(upright);
    default: return upright;
  }
}

// Red encodes the column and green the row, so at the small sizes used here no two pixels are
// equal and any misplaced one shows.
Image asymmetric(int w, int h) {
  return makeImage(w, h, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(y * 10), 7, 255}; });
}

// Undoing each stored form must give back the upright pixels exactly. The sides differ, so a
// missed swap of width and height is caught as well.
TEST(Orientation, EveryTagTurnsTheStoredImageUpright) {
  const Image upright = asymmetric(5, 3);
  for (int o = 1; o <= 8; ++o) {
    const Image stored = storedFor(upright, o);
    const Image turned = image::applyOrientation(stored, o);
    EXPECT_EQ(turned.width, 5) << o;
    EXPECT_EQ(turned.height, 3) << o;
    EXPECT_EQ(turned.pixels, upright.pixels) << "orientation " << o;
    // Goes the other way, from upright size to stored size: tags 5 to 8 must turn 5x3 into 3x5.
    EXPECT_EQ(image::storedSizeFor({5, 3}, o), (Size{stored.width, stored.height})) << o;
  }
}

// Anything unreadable or out of range has to come back as 1, the value for an image that needs no
// turn.
TEST(ExifOrientation, ReadsTheTagInBothByteOrdersAndIgnoresNonsense) {
  for (int o = 1; o <= 8; ++o) {
    EXPECT_EQ(image::exifOrientation(exifWithOrientation(o, false)), o);
    EXPECT_EQ(image::exifOrientation(exifWithOrientation(o, true)), o);
    // The same block must also be understood with the prefix that JPEG puts before it.
    EXPECT_EQ(image::exifOrientation(std::string("Exif\0\0", 6) + exifWithOrientation(o, true)), o);
  }
  const std::string full = exifWithOrientation(6);
  // The tags run from 1 to 8, so 9 and 0 test both sides of the range.
  EXPECT_EQ(image::exifOrientation(exifWithOrientation(9)), 1);
  EXPECT_EQ(image::exifOrientation(exifWithOrientation(0)), 1);
  // Twelve bytes hold the header, the entry count and the tag number, but not the entry's type,
  // count or value.
  EXPECT_EQ(image::exifOrientation(full.substr(0, 12)), 1);  // entry cut off
  EXPECT_EQ(image::exifOrientation("XX\0*garbage"), 1);
  EXPECT_EQ(image::exifOrientation(""), 1);
  std::string farOffset = full;
  // In big-endian form byte 7 is the lowest byte of the offset, so the offset becomes 127 in a
  // block of 26 bytes.
  farOffset[7] = '\x7F';  // IFD offset beyond the block
  EXPECT_EQ(image::exifOrientation(farOffset), 1);
}

// Compares only the three colour channels; the alpha in the expected value plays no part.
void expectColour(const Image& img, int x, int y, Rgba want, int tolerance, const std::string& what) {
  const Rgba got = pixelAt(img, x, y);
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

// Runs one picture through many encodings and checks one point in each half. Transparent pixels
// must come out blended over white in a three-channel image. Lossless files without alpha get no
// tolerance, blending gets one level for rounding, and lossy files get more.
TEST(Decode, RecognisesEachFormatByContent) {
  // Left half: a colour at half opacity where alpha exists; right half opaque.
  const Image rgba = makeImage(16, 8, [](int x, int) {
    return x < 8 ? Rgba{200, 0, 0, 128} : Rgba{0, 0, 200, 255};
  }, true);
  const Image rgb = makeImage(16, 8, [](int x, int) { return x < 8 ? Rgba{200, 0, 0, 255} : Rgba{0, 0, 200, 255}; });
  const Image grey = makeImage(16, 8, [](int x, int) { return x < 8 ? Rgba{60, 60, 60, 128} : Rgba{180, 180, 180, 255}; }, true);
  const Rgba halfRedOverWhite{228, 127, 127, 255};  // (200*128 + 255*127) / 255 and so on
  // The same sum with grey 60: (60 * 128 + 255 * 127) / 255 is about 157.
  const Rgba halfGreyOverWhite{157, 157, 157, 255};

  struct Case {
    std::string name;
    std::string bytes;
    Rgba left, right;
    int tolerance;
  };
  using K = PngOptions::Kind;
  const Case cases[] = {
      {"baseline jpeg", encodeTestJpeg(rgb), {200, 0, 0, 255}, {0, 0, 200, 255}, 6},
      {"progressive jpeg", encodeTestJpeg(rgb, {.progressive = true}), {200, 0, 0, 255}, {0, 0, 200, 255}, 6},
      {"greyscale jpeg", encodeTestJpeg(grey, {.grey = true}), {60, 60, 60, 255}, {180, 180, 180, 255}, 4},
      {"png rgb", encodeTestPng(rgb), {200, 0, 0, 255}, {0, 0, 200, 255}, 0},
      {"png rgba", encodeTestPng(rgba, {.kind = K::rgba}), halfRedOverWhite, {0, 0, 200, 255}, 1},
      {"png interlaced rgba", encodeTestPng(rgba, {.kind = K::rgba, .interlaced = true}), halfRedOverWhite, {0, 0, 200, 255}, 1},
      {"png palette with tRNS", encodeTestPng(rgba, {.kind = K::palette}), halfRedOverWhite, {0, 0, 200, 255}, 1},
      {"png grey", encodeTestPng(grey, {.kind = K::grey}), {60, 60, 60, 255}, {180, 180, 180, 255}, 0},
      {"png grey with alpha", encodeTestPng(grey, {.kind = K::greyAlpha}), halfGreyOverWhite, {180, 180, 180, 255}, 1},
      {"png 16-bit", encodeTestPng(rgb, {.kind = K::rgb16}), {200, 0, 0, 255}, {0, 0, 200, 255}, 0},
      {"webp lossy", encodeTestWebp(rgb), {200, 0, 0, 255}, {0, 0, 200, 255}, 12},
      {"webp lossless with alpha", encodeTestWebp(rgba, {.lossless = true}), halfRedOverWhite, {0, 0, 200, 255}, 1},
      {"webp lossy with alpha", encodeTestWebp(rgba), halfRedOverWhite, {0, 0, 200, 255}, 12},
      {"webp animation, first frame",
       encodeTestAnimatedWebp(rgb, makeImage(16, 8, [](int, int) { return Rgba{0, 255, 0, 255}; })),
       {200, 0, 0, 255}, {0, 0, 200, 255}, 1},
  };
  for (const auto& c : cases) {
    // The path has no file extension, so it gives no hint of the format. Passing 0 as the target
    // edge keeps the full size, as the size checks below confirm.
    const auto decoded = decodeImage(c.bytes, "/photos/" + c.name, 0);
    EXPECT_EQ(decoded.image.width, 16) << c.name;
    EXPECT_EQ(decoded.image.height, 8) << c.name;
    EXPECT_EQ(decoded.image.channels, 3) << c.name;
    // Columns 2 and 13 lie well away from the border at column 8, where lossy coding may mix the
    // two colours.
    expectColour(decoded.image, 2, 4, c.left, c.tolerance, c.name + " left");
    expectColour(decoded.image, 13, 4, c.right, c.tolerance, c.name + " right");
  }
}

// The 4x4 frame at (6, 2) covers columns 6 to 9 and rows 2 to 5. The result must have the size of
// the canvas, not of the frame, with white wherever the frame does not reach.
TEST(Decode, AnimationShowsItsFirstFrameWhereItStandsOnTheCanvas) {
  const Image frame = makeImage(4, 4, [](int, int) { return Rgba{0, 0, 200, 255}; });
  const auto decoded = decodeImage(encodeTestWebpFrameOnCanvas(frame, 16, 8, 6, 2), "a.webp", 0);
  ASSERT_EQ(decoded.image.width, 16);
  ASSERT_EQ(decoded.image.height, 8);
  expectColour(decoded.image, 7, 3, {0, 0, 200, 255}, 1, "inside the frame");
  expectColour(decoded.image, 1, 1, {255, 255, 255, 255}, 0, "transparent canvas over white");
  expectColour(decoded.image, 12, 6, {255, 255, 255, 255}, 0, "transparent canvas over white");
}

// A chunk of the given type after IHDR.
std::string withPngChunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk;
  // The length is big-endian and counts the data only, without type or checksum.
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(data.size() >> shift));
  chunk += type + data;
  const std::string body = type + data;
  // Unlike the length, the PNG checksum covers the type as well as the data.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(crc >> shift));
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes. A second call puts its chunk in
  // front of the first one's.
  return png.substr(0, 33) + chunk + png.substr(33);
}

// Metadata that is large or claims to be large must neither change the pixels nor be taken at its
// word. The same picture is decoded with extra chunks, with EXIF on both sides of the size bound,
// and with false chunk lengths.
TEST(Decode, MetadataCostsNoMoreThanItsBound) {
  const Image img = asymmetric(6, 4);
  const std::string plain = encodeTestPng(img);
  const Image expected = decodeImage(plain, "a.png", 0).image;

  // Text chunks are skipped unread, whatever their size.
  std::string texts = withPngChunk(plain, "tEXt", "Comment\0" + std::string(1 << 20, 't'));
  // These two literals hold NUL separators, so their lengths are given explicitly.
  texts = withPngChunk(texts, "zTXt", std::string("Note\0\0", 6) + "x");
  texts = withPngChunk(texts, "iTXt", std::string("XML:com.adobe.xmp\0\0\0\0\0", 22) + "<x/>");
  EXPECT_EQ(decodeImage(texts, "a.png", 0).image.pixels, expected.pixels);

  // An eXIf within the chunk bound is read; one beyond it is skipped rather than set aside.
  const std::string exif = exifWithOrientation(6);
  EXPECT_EQ(decodeImage(encodeTestPng(img, {.exif = exif}), "a.png", 0).orientation, 6);
  // Zeros after a complete TIFF block leave its tag readable, so the orientation of 1 can only
  // come from the 9 MiB size.
  EXPECT_EQ(decodeImage(encodeTestPng(img, {.exif = exif + std::string(9 << 20, '\0')}), "a.png", 0).orientation, 1);

  // WebP's metadata chunks are held to the same bound.
  EXPECT_EQ(decodeImage(encodeTestWebp(img, {.exif = exif}), "a.webp", 0).orientation, 6);
  EXPECT_EQ(decodeImage(encodeTestWebp(img, {.exif = exif + std::string(9 << 20, '\0')}), "a.webp", 0).orientation, 1);

  // 57 bytes whose next chunk claims a gigabyte.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf", "iCCP", "sPLT"}) {
    // The four length bytes say 0x3FFFFFFF, one byte less than a gigabyte, while the data stops
    // after a few bytes. The decoder has to refuse such a file for each of these chunk types.
    std::string hostile = plain.substr(0, 33) + std::string("\x3F\xFF\xFF\xFF", 4) + type + "Comment";
    hostile.resize(57, 'x');
    EXPECT_THROW(decodeImage(hostile, "a.png", 0), ImageFormatException) << type;
  }
}

// Uses a stored file, as the fixture encoders write no CMYK. The tolerance is wide because both
// the change of colour space and the JPEG coding move the values.
TEST(Decode, CmykJpegBecomesRgb) {
  // Written by an image editor in Adobe's inverted CMYK, from rgb(200, 30, 30).
  const auto bytes = readFileBytes(fixturePath("cmyk.jpg"));
  const auto decoded = decodeImage(bytes, "cmyk.jpg", 0);
  ASSERT_EQ(decoded.image.channels, 3);
  expectColour(decoded.image, 8, 4, {200, 30, 30, 255}, 12, "cmyk");
}

TEST(Decode, ReadsOrientationFromEveryContainer) {
  const Image img = asymmetric(6, 4);
  for (int o : {3, 6, 8}) {
    // Only orientation 8 is written little-endian, so both byte orders pass through each
    // container.
    const std::string exif = exifWithOrientation(o, o == 8);
    EXPECT_EQ(decodeImage(encodeTestJpeg(img, {.exif = exif}), "a.jpg", 0).orientation, o);
    EXPECT_EQ(decodeImage(encodeTestPng(img, {.exif = exif}), "a.png", 0).orientation, o);
    EXPECT_EQ(decodeImage(encodeTestWebp(img, {.exif = exif}), "a.webp", 0).orientation, o);
    EXPECT_EQ(decodeImage(encodeTestWebp(img, {.lossless = true, .exif = exif}), "a.webp", 0).orientation, o);
  }
  // A file without EXIF must report 1 like one whose tag is unreadable.
  EXPECT_EQ(decodeImage(encodeTestJpeg(img), "a.jpg", 0).orientation, 1);
}

// Checks the quick test that looks only at the start of a file. It should accept a head that gives
// the dimensions even if the pixels are cut off, and refuse one that is empty, foreign or without
// a size.
TEST(HeadReadsAsImage, AHeaderThatStillGivesTheSizeReadsAndAnEmptyOrForeignOneDoesNot) {
  const Image img = makeImage(64, 48, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 90, 255}; });
  const std::string jpeg = encodeTestJpeg(img);
  // The frame header after a large EXIF block, as a camera writes it.
  const std::string cameraJpeg = encodeTestJpeg(img, {.exif = exifWithOrientation(6) + std::string(60000, 'x')});
  const std::string png = encodeTestPng(img);
  const std::string webp = encodeTestWebp(img);
  const auto sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  std::string zeroWidth = jpeg;
  // After the two marker bytes come the length (2 bytes), the precision (1) and the height (2), so
  // the width starts at offset 7.
  zeroWidth.replace(sof + 7, 2, std::string("\x00\x00", 2));
  std::string pngWithoutSize = png;
  // The width follows the signature (8 bytes), the chunk length (4) and the chunk type (4).
  pngWithoutSize.replace(16, 4, std::string(4, '\0'));

  struct Case {
    std::string name;
    std::string head;
    bool more;  // the file goes on past the bytes given
    bool reads;
  };
  // The two cuts at 30000 bytes are the same head and differ only in the flag. If the file goes
  // on, the frame header may still follow the EXIF block, so the answer is yes; if it ends there,
  // no size can follow. The cut at sof + 20 keeps the whole frame header, which takes 19 bytes for
  // three components.
  const Case cases[] = {
      {"whole jpeg", jpeg, false, true},
      {"jpeg truncated after its header", jpeg.substr(0, sof + 20), false, true},
      {"camera jpeg", cameraJpeg, false, true},
      {"head cut inside the exif block of a longer file", cameraJpeg.substr(0, 30000), true, true},
      {"file that ends inside the exif block", cameraJpeg.substr(0, 30000), false, false},
      {"jpeg without a frame before its scan", jpeg.substr(0, 2) + jpeg.substr(jpeg.find("\xFF\xDA")), false, false},
      {"jpeg frame without a width", zeroWidth, false, false},
      {"jpeg start then zeros", jpeg.substr(0, 4) + std::string(4096, '\0'), false, false},
      {"whole png", png, false, true},
      {"png cut after its header", png.substr(0, 33), false, true},
      {"png header without a width", pngWithoutSize, false, false},
      {"png signature alone", png.substr(0, 8), false, false},
      {"whole webp", webp, false, true},
      {"webp cut after its header", webp.substr(0, 40), false, true},
      {"webp signature alone", webp.substr(0, 12), false, false},
      {"empty file", "", false, false},
      {"zeros", std::string(100 * 1024, '\0'), false, false},
      {"text", "not a photo at all", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(headReadsAsImage(c.head, c.more), c.reads) << c.name;
}

// Each damaged file goes through decodeImage, decodeFitted and fittedJpegs, the last with one and
// with two threads. All must throw the same exception with the same message, so a caller sees the
// path whichever route it took.
TEST(Decode, DamagedOrUnknownContentIsRefusedWithThePath) {
  const Image img = makeImage(64, 48, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 90, 255}; });
  const std::string jpeg = encodeTestJpeg(img);
  const std::string png = encodeTestPng(img);
  const std::string webp = encodeTestWebp(img);
  // Tall enough that the damage comes while earlier rows are still being resized and encoded.
  const Image tall = makeImage(160, 900, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x * 3), 255};
  });
  const std::string tallJpeg = encodeTestJpeg(tall);
  const std::string progressiveJpeg = encodeTestJpeg(tall, {.progressive = true, .subsampled = true});
  // Decoded at 1/2 for the preview, as a camera's photo is.
  const std::string wideJpeg = encodeTestJpeg(makeImage(3300, 200, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(x / 13), static_cast<std::uint8_t>(y * 3), 255};
  }), {.subsampled = true});
  std::mt19937 random(7);
  std::string noise(4096, '\0');
  for (auto& ch : noise) ch = static_cast<char>(random());

  // A JPEG whose frame header claims 60000 x 60000 pixels.
  std::string hugeJpeg = jpeg;
  const auto sof = hugeJpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Height and width stand next to each other from offset 5 of the frame header, and 0xEA60 is
  // 60000.
  hugeJpeg.replace(sof + 5, 4, std::string("\xEA\x60\xEA\x60", 4));
  // A PNG whose header claims 20000 x 20000 pixels (its CRC fixed so that only the size is wrong).
  std::string hugePng = png;
  // Width and height fill bytes 16 to 23, and 0x4E20 is 20000.
  hugePng.replace(16, 8, std::string("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));
  // The checksum runs over the 4-byte type and 13 bytes of data from offset 12, and is stored
  // big-endian in bytes 29 to 32.
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(hugePng.data() + 12), 17);
  for (int i = 0; i < 4; ++i) hugePng[29 + i] = static_cast<char>(crc >> (24 - 8 * i));

  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2)},
      {"jpeg without its end", jpeg.substr(0, jpeg.size() - 2)},
      {"tall jpeg cut late", tallJpeg.substr(0, tallJpeg.size() * 3 / 4)},
      {"progressive jpeg cut in a late scan", progressiveJpeg.substr(0, progressiveJpeg.size() * 3 / 4)},
      {"4:2:0 jpeg at a half cut late", wideJpeg.substr(0, wideJpeg.size() * 3 / 4)},
      {"random bytes", noise},
      {"empty file", ""},
      {"text", "hello, this is not a photo"},
      {"truncated png", png.substr(0, png.size() / 2)},
      {"truncated webp", webp.substr(0, webp.size() / 2)},
      {"jpeg over the pixel cap", hugeJpeg},
      {"png over the pixel cap", hugePng},
  };
  for (const auto& c : cases) {
    // The path ends in .jpg for the PNG and WebP cases too, so the refusal cannot depend on a
    // matching extension.
    const std::string path = "/photos/Day 1/" + c.name + ".jpg";
    try {
      decodeImage(c.bytes, path, 1600);
      // Reached only if nothing was thrown, so a damaged file that is quietly accepted counts as a
      // failure.
      ADD_FAILURE() << c.name << " decoded";
    } catch (const ImageFormatException& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported or corrupt image: " + path) << c.name;
    }
    try {
      image::decodeFitted(c.bytes, path, {1600, 400});
      ADD_FAILURE() << c.name << " decoded and fitted";
    } catch (const ImageFormatException& e) {
      EXPECT_EQ(std::string(e.what()), "Unsupported or corrupt image: " + path) << c.name << " fitted";
    }
    // With two threads, an error has to reach the caller as the same exception, whichever thread
    // runs into it.
    for (int threads : {1, 2}) {
      try {
        image::fittedJpegs(c.bytes, path, {1600, 400}, 85, threads);
        ADD_FAILURE() << c.name << " encoded";
      } catch (const ImageFormatException& e) {
        EXPECT_EQ(std::string(e.what()), "Unsupported or corrupt image: " + path) << c.name << " encoded";
      }
    }
  }
}

// One source file and the edges it is fitted to. The list feeds both the decodeFitted and the
// fittedJpegs test, so a new case here is covered by both.
struct FittedCase {
  std::string name;
  std::string bytes;
  std::vector<int> edges;
};

// Every way a source reaches its fitted sizes.
std::vector<FittedCase> fittedCases() {
  // Detail that a wrong row, column or weight would move.
  const Image photo = makeImage(900, 600, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 7 + y), static_cast<std::uint8_t>(y * 3 ^ x),
                static_cast<std::uint8_t>((x / 9 + y / 5) * 11), 255};
  });
  const Image portrait = makeImage(300, 500, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y / 2), static_cast<std::uint8_t>(x ^ y), 255};
  });
  // Alpha rises with the column from 0 to 238, so blending over white matters almost everywhere.
  const Image translucent = makeImage(120, 80, [](int x, int y) {
    return Rgba{200, static_cast<std::uint8_t>(y * 3), 40, static_cast<std::uint8_t>(x * 2)};
  }, true);
  // The names follow from the largest edge. For the photo 900 wide, 200 fits under a quarter
  // (225), 400 under a half (450), and 700 needs full scale. At 1600 and 400 the first edge is
  // larger than the photo, which must then keep its size.
  return {
      {"4:2:0 jpeg at a quarter", encodeTestJpeg(photo, {.subsampled = true}), {200, 50}},
      {"4:4:4 jpeg at a half", encodeTestJpeg(photo), {400, 100}},
      {"jpeg at full scale", encodeTestJpeg(photo, {.subsampled = true}), {700, 90}},
      {"jpeg kept at its size", encodeTestJpeg(photo), {1600, 400}},
      {"progressive jpeg", encodeTestJpeg(photo, {.progressive = true, .subsampled = true}), {300, 64}},
      {"greyscale jpeg", encodeTestJpeg(photo, {.grey = true}), {250, 40}},
      {"jpeg turned by orientation 6", encodeTestJpeg(portrait, {.exif = exifWithOrientation(6)}), {160, 40}},
      {"jpeg mirrored by orientation 2", encodeTestJpeg(portrait, {.exif = exifWithOrientation(2)}), {160, 40}},
      {"jpeg with a foreign profile", encodeTestJpeg(photo, {.icc = linearRgbProfile()}), {300, 30}},
      {"one edge only", encodeTestJpeg(photo), {128}},
      {"png with alpha", encodeTestPng(translucent, {.kind = PngOptions::Kind::rgba}), {60, 16}},
      {"webp", encodeTestWebp(photo), {200, 50}},
      {"cmyk jpeg", readFileBytes(fixturePath("cmyk.jpg")), {8}},
  };
}

// The direct route to several sizes has to match the step-by-step route byte for byte, with no
// tolerance.
TEST(DecodeFitted, GivesWhatTheWholeImagePipelineGives) {
  const std::vector<FittedCase> cases = fittedCases();
  for (const auto& c : cases) {
    // The whole image is decoded for the largest edge, because the decoding scale affects the
    // pixels and each smaller size is then made from that same decode.
    const int largest = *std::max_element(c.edges.begin(), c.edges.end());
    const auto whole = decodeImage(c.bytes, c.name, largest);
    const auto fitted = image::decodeFitted(c.bytes, c.name, c.edges);
    // Stops here on a wrong count, since the loop below indexes the results by edge.
    ASSERT_EQ(fitted.size(), c.edges.size()) << c.name;
    for (std::size_t i = 0; i < c.edges.size(); ++i) {
      const Image want = image::fitUpright(whole, c.edges[i]);
      EXPECT_EQ(fitted[i].width, want.width) << c.name << " " << c.edges[i];
      EXPECT_EQ(fitted[i].height, want.height) << c.name << " " << c.edges[i];
      EXPECT_EQ(fitted[i].channels, 3) << c.name << " " << c.edges[i];
      // Compared as a plain condition so that a failure does not print both pixel buffers.
      EXPECT_TRUE(fitted[i].pixels == want.pixels) << c.name << " " << c.edges[i];
    }
  }
}

// Repeats the comparison for each chroma layout. With 4:2:0 an MCU is 16 pixels square, and
// 333x215 leaves 13 columns and 7 rows over at full scale.
TEST(DecodeFitted, EverySubsamplingAndScaleGivesWhatTheWholeImagePipelineGives) {
  // Sides that end inside an MCU at every scale, so that the last band is short, and detail
  // that a row or column read off, or a band folded twice, would move.
  const Image photo = makeImage(333, 215, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(y * 3 ^ x),
                static_cast<std::uint8_t>((x / 7 + y / 3) * 13), 255};
  });
  struct Case {
    std::string name;
    int sampling;
    bool progressive;
    std::vector<int> edges;
  };
  // 150 is decoded at 1/2, 40 at 1/8; 300 at full scale.
  const Case cases[] = {
      {"4:4:4", TJSAMP_444, false, {150, 40}},
      {"4:2:2", TJSAMP_422, false, {150, 40}},
      {"4:2:0", TJSAMP_420, false, {150, 40}},
      {"4:4:0", TJSAMP_440, false, {150, 40}},
      {"4:1:1", TJSAMP_411, false, {150, 40}},
      {"grey", TJSAMP_GRAY, false, {150, 40}},
      {"progressive 4:2:0", TJSAMP_420, true, {150, 40}},
      {"progressive 4:2:2", TJSAMP_422, true, {40}},
      {"4:2:2 at full scale", TJSAMP_422, false, {300}},
      {"4:4:4 at full scale", TJSAMP_444, false, {300, 333}},
  };
  for (const auto& c : cases) {
    const std::string jpeg = encodeTestJpeg(photo, {.progressive = c.progressive, .sampling = c.sampling});
    // The scale follows from the largest edge. For 150 it is 1/2, as 333 becomes 167 and a quarter
    // would give only 84. In the pairs with 40 the small size therefore comes from the same
    // half-scale decode; only the case with 40 alone gets down to 1/8.
    const int largest = *std::max_element(c.edges.begin(), c.edges.end());
    const auto whole = decodeImage(jpeg, c.name, largest);
    const auto fitted = image::decodeFitted(jpeg, c.name, c.edges);
    ASSERT_EQ(fitted.size(), c.edges.size()) << c.name;
    for (std::size_t i = 0; i < c.edges.size(); ++i) {
      const Image want = image::fitUpright(whole, c.edges[i]);
      ASSERT_EQ(fitted[i].width, want.width) << c.name << " " << c.edges[i];
      ASSERT_EQ(fitted[i].height, want.height) << c.name << " " << c.edges[i];
      EXPECT_TRUE(fitted[i].pixels == want.pixels) << c.name << " " << c.edges[i];
    }
  }
}

// The single-threaded result is the reference. Which thread gets ahead is up to the scheduler, so
// the call is repeated many times to meet different timings. A thread left waiting for the other
// would show as a test that never ends.
TEST(FittedJpegs, ASecondThreadThatComesInAtAnyMomentLetsThePhotoFinish) {
  // One band in all: the second thread comes in before the first has decoded it, while the
  // first folds it, or after the end, as the system happens to start it.
  const Image small = makeImage(64, 24, [](int x, int y) {
    return Rgba{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 9), 90, 255};
  });
  const std::string jpeg = encodeTestJpeg(small);
  const auto want = image::fittedJpegs(jpeg, "small", {32, 8}, 90, 1);
  // Stops at the first difference, and the loop index tells how many runs went well before it.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(image::fittedJpegs(jpeg, "small", {32, 8}, 90, 2), want) << i;
}

// Writing the files directly must give the same bytes as fitting first and encoding afterwards,
// for either quality and number of threads. Since decodeFitted is itself checked against the
// whole-image route, this ties the files to that route too.
TEST(FittedJpegs, AreTheEncodedFittedImages) {
  for (const auto& c : fittedCases()) {
    // Decoded once per case, as neither the quality nor the number of threads should have any
    // influence on the pixels.
    const auto fitted = image::decodeFitted(c.bytes, c.name, c.edges);
    for (int quality : {85, 97}) {
      for (int threads : {1, 2}) {
        const auto files = image::fittedJpegs(c.bytes, c.name, c.edges, quality, threads);
        ASSERT_EQ(files.size(), c.edges.size()) << c.name;
        for (std::size_t i = 0; i < c.edges.size(); ++i) {
          EXPECT_TRUE(files[i] == image::encodeJpeg(fitted[i], quality))
              << c.name << " " << c.edges[i] << " q" << quality << ", " << threads << " threads";
        }
      }
    }
  }
}

// A large JPEG may be decoded at a fraction of its size as long as the result is not smaller than
// the target. The test checks the chosen scale, that the original dimensions are still reported,
// and that the fitted result stays close to one made from a full decode.
TEST(Decode, LargeJpegIsDecodedAtAReducedScaleThatStillCoversTheTarget) {
  // Photo-like detail at several scales, so that the reduced decode has something to lose.
  // (Strong detail near the half-scale limit in 4:2:0 chroma comes out below 40 dB; the bench
  // measures real photographs.)
  const Image img = makeImage(3400, 1000, [](int x, int y) {
    // Two slow waves plus a finer one that repeats about every 16 pixels along x. The sum stays
    // between 56 and 200, so the clamp below never cuts it.
    const double v = 128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.03) + 12 * std::sin((x + 2 * y) * 0.4);
    return Rgba{static_cast<std::uint8_t>(x / 14), static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)),
                static_cast<std::uint8_t>((x + y) / 20), 255};
  });
  for (bool subsampled : {false, true}) {
    const std::string what = subsampled ? "4:2:0" : "4:4:4";
    const std::string jpeg = encodeTestJpeg(img, {.quality = 92, .subsampled = subsampled});
    const auto reduced = decodeImage(jpeg, "big.jpg", 1600);
    EXPECT_EQ(reduced.image.width, 1700) << what;  // 1/2 covers 1600 x 471; 1/4 (850) would not
    EXPECT_EQ(reduced.image.height, 500) << what;
    EXPECT_EQ(reduced.storedWidth, 3400) << what;
    EXPECT_EQ(reduced.storedHeight, 1000) << what;

    const auto full = decodeImage(jpeg, "big.jpg", 0);
    ASSERT_EQ(full.image.width, 3400) << what;
    for (int edge : {1600, 400}) {
      // At 40 dB the mean square error is about 6.5, or roughly 2.5 levels. The psnr helper throws
      // on unequal sizes, so both decodes must also lead to the same fitted size.
      EXPECT_GE(psnr(image::fitUpright(reduced, edge), image::fitUpright(full, edge)), 40.0) << what << " " << edge;
    }
  }
}

// The conversion changes the image in place, so each check works on its own copy of the mid-grey
// one.
TEST(ConvertToSrgb, AppliesForeignProfilesAndLeavesSrgbAlone) {
  const Image mid = makeImage(4, 2, [](int, int) { return Rgba{128, 128, 128, 255}; });
  Image linear = mid;
  image::convertToSrgb(linear, linearRgbProfile());
  // Linear 0.5 is about 188 in sRGB's curve.
  expectColour(linear, 1, 1, {188, 188, 188, 255}, 2, "linear profile");

  // An image that is already sRGB must keep its exact bytes, not merely come close after a round
  // trip through the colour engine.
  Image srgb = mid;
  image::convertToSrgb(srgb, srgbProfile());
  EXPECT_EQ(srgb.pixels, mid.pixels);

  // A profile that cannot be read must leave the pixels as they are, without an exception.
  Image broken = mid;
  image::convertToSrgb(broken, "not a profile");
  EXPECT_EQ(broken.pixels, mid.pixels);
}

// The profile has to come back byte for byte from both containers, although PNG stores it
// compressed and JPEG in a marker segment.
TEST(Decode, KeepsTheEmbeddedProfileForLaterConversion) {
  const Image img = makeImage(8, 8, [](int, int) { return Rgba{128, 128, 128, 255}; });
  const std::string profile = linearRgbProfile();
  EXPECT_EQ(decodeImage(encodeTestJpeg(img, {.icc = profile}), "a.jpg", 0).iccProfile, profile);
  EXPECT_EQ(decodeImage(encodeTestPng(img, {.icc = profile}), "a.png", 0).iccProfile, profile);
}

// Compares encodeJpeg with a direct TurboJPEG call on the same pixels, using 4:2:0 sampling and
// default flags. The sizes fall below, on and just past the 16-pixel MCU, so padding at the right
// and bottom edges is covered as well.
TEST(EncodeJpeg, WritesTurboJpegsBytes) {
  // The derivatives' bytes were TurboJPEG's; encoding row by row must not change them.
  struct Case {
    int width, height, quality;
    bool alpha;
  };
  const Case cases[] = {
      {1, 1, 85, false},  {17, 9, 85, false}, {16, 16, 85, false}, {333, 250, 85, false},
      {250, 333, 85, true}, {40, 30, 96, false}, {40, 30, 50, false}, {1031, 7, 85, false},
  };
  for (const auto& c : cases) {
    const Image img = makeImage(c.width, c.height, [](int x, int y) {
      return Rgba{static_cast<std::uint8_t>(x * 5 + y), static_cast<std::uint8_t>(x ^ (y * 3)),
                  static_cast<std::uint8_t>((x / 7 + y / 3) * 13), 255};
    }, c.alpha);
    tjhandle tj = tjInitCompress();
    ASSERT_NE(tj, nullptr);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // For the four-channel case RGBX skips the alpha byte, so encodeJpeg is expected to ignore
    // alpha too.
    ASSERT_EQ(tjCompress2(tj, img.pixels.data(), img.width, 0, img.height, c.alpha ? TJPF_RGBX : TJPF_RGB, &buffer,
                          &size, TJSAMP_420, c.quality, 0),
              0);
    const std::string want(reinterpret_cast<const char*>(buffer), size);
    tjFree(buffer);
    tjDestroy(tj);
    // A plain comparison keeps binary data out of the failure message; size and quality are enough
    // to find the case.
    EXPECT_TRUE(image::encodeJpeg(img, c.quality) == want) << c.width << "x" << c.height << " q" << c.quality;
  }
}

// Looks for the marker bytes directly. In the compressed scan data an FF byte is followed by 00 or
// belongs to a restart marker, so the pixels cannot produce a false match for the frame markers.
TEST(EncodeJpeg, WritesABaselineJpegWithoutMetadata) {
  const std::string jpeg = image::encodeJpeg(asymmetric(20, 10), 85);
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  EXPECT_NE(jpeg.find("\xFF\xC0"), std::string::npos);  // baseline frame
  EXPECT_EQ(jpeg.find("\xFF\xC2"), std::string::npos);  // no progressive frame
  EXPECT_EQ(jpeg.find("Exif"), std::string::npos);
  EXPECT_EQ(jpeg.find("ICC_PROFILE"), std::string::npos);
  // Decoding the file again confirms that it is complete and has kept its dimensions.
  const Image back = decodeJpegForTest(jpeg);
  EXPECT_EQ(back.width, 20);
  EXPECT_EQ(back.height, 10);
}

}  // namespace
}  // namespace sorvia::test
