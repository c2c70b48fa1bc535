#pragma once
// The codec pipeline behind the preview derivatives: decoding by content, EXIF orientation,
// alpha over white, exact box-average resize, conversion to sRGB and baseline JPEG encoding.
// Every function works on its own buffers and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvia::image {

// Larger images are refused before their pixels are allocated (about 150 megapixels, more
// than any current camera).
inline constexpr std::uint64_t kMaxImagePixels = 150'000'000;

// 8-bit interleaved pixels, rows without padding.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;  // 3 (RGB) or 4 (RGBA, straight alpha)
  std::vector<std::uint8_t> pixels;

  std::size_t rowBytes() const { return static_cast<std::size_t>(width) * channels; }
};

// The source cannot be decoded (unknown format, damaged, truncated or too large).
class ImageFormatException : public std::exception {
 public:
  explicit ImageFormatException(const std::string& sourcePath)
      : message_("Unsupported or corrupt image: " + sourcePath) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct DecodedImage {
  Image image;              // as stored (not yet oriented), RGB, alpha already over white
  int storedWidth = 0;      // the source's full size as stored
  int storedHeight = 0;
  int orientation = 1;      // EXIF orientation 1..8 (1 when absent or invalid)
  std::string iccProfile;   // RGB or grey profile still to apply; empty when none or done
};

// Decodes JPEG, PNG or WebP, recognised by content. A JPEG is decoded at the smallest DCT
// scale (1/8, 1/4, 1/2) whose size still covers fitWithin(maxEdge) of the source in both
// directions; maxEdge 0 decodes at full size. Throws ImageFormatException with sourcePath.
DecodedImage decodeImage(std::string_view bytes, const std::string& sourcePath, int maxEdge);

// Whether the first bytes of a file still read as the start of a JPEG, PNG or WebP that gives
// its size: a cheap look at the header, not a decode. An empty file does not; a header that
// runs on past the bytes given counts as readable when the file goes on (more).
inline constexpr std::size_t kImageHeadBytes = 256 * 1024;
bool headReadsAsImage(std::string_view head, bool more);

// The EXIF orientation in a TIFF block ("Exif\0\0" prefix allowed); 1 when absent or invalid.
int exifOrientation(std::string_view exif);

// Target size within maxEdge: never enlarged; halves rounded away from zero; each side held
// within 1..maxEdge.
struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};
Size fitWithin(int width, int height, int maxEdge);

// Each target pixel is the average of the source area it covers; source pixels cut by the
// target pixel's edges count by the covered fraction.
Image boxResize(const Image& source, int width, int height);

// boxResize fed one source row at a time, top to bottom, so that a decoder can hand over its
// rows as they come and the full-size image is never held: only the target and the few
// target rows still being summed. With a sink, each target row goes to the sink as soon as it
// is finished (top to bottom, the sink may change it) and not even the target is held.
class BoxReducer {
 public:
  using RowSink = std::function<void(std::uint8_t* row)>;

  BoxReducer(int sourceWidth, int sourceHeight, int channels, int width, int height, RowSink sink = {});
  BoxReducer(BoxReducer&&) noexcept;
  BoxReducer& operator=(BoxReducer&&) noexcept;
  ~BoxReducer();

  // The next source row: sourceWidth * channels samples.
  void addRow(const std::uint8_t* row);
  // The target, once every source row has come; without pixels when a sink took them.
  Image take();

 private:
  struct Axes;
  std::unique_ptr<Axes> axes_;
  RowSink sink_;
  Image out_;  // one row only, reused, with a sink
  int sourceRow_ = 0;  // rows received
  int nextTarget_ = 0;  // first target row not yet finished
};

// Turns a stored image upright for the EXIF orientation.
Image applyOrientation(const Image& stored, int orientation);

// Size of the stored image that becomes `upright` after applyOrientation.
Size storedSizeFor(Size upright, int orientation);

// RGBA to RGB over white, in place.
void blendOverWhite(Image& image);

// Converts RGB pixels from the embedded profile to sRGB. An sRGB, unreadable or unsuitable
// profile leaves the pixels as they are.
void convertToSrgb(Image& image, std::string_view iccProfile);

// convertToSrgb one row of `width` RGB pixels at a time, in place.
class SrgbRows {
 public:
  SrgbRows(std::string_view iccProfile, int width);
  SrgbRows(const SrgbRows&) = delete;
  SrgbRows& operator=(const SrgbRows&) = delete;
  ~SrgbRows();

  void convert(std::uint8_t* row);

 private:
  void* transform_ = nullptr;  // none when the pixels stay as they are
  int width_ = 0;
  bool grey_ = false;
  std::vector<std::uint8_t> greyRow_;
};

// The decoded image fitted within maxEdge (box average), turned upright and in sRGB. Box
// averaging commutes with turning, so the stored image is resized first and only the small
// result is turned.
Image fitUpright(const DecodedImage& decoded, int maxEdge);

// The size, still as stored, of an image whose upright form is fitted within maxEdge.
Size fittedStoredSize(Size stored, int orientation, int maxEdge);

// A fitted image as stored, turned upright and converted to sRGB: the last steps of fitUpright.
Image uprightInSrgb(Image fitted, int orientation, std::string_view iccProfile);

// The source decoded once and fitted within each of the edges, equal to fitUpright of
// decodeImage(bytes, sourcePath, the largest edge) for each. A JPEG hands its rows to one
// BoxReducer per edge as they are decoded, so its decoded pixels are never held whole; the
// other formats go through decodeImage. Throws ImageFormatException with sourcePath.
std::vector<Image> decodeFitted(std::string_view bytes, const std::string& sourcePath,
                                const std::vector<int>& maxEdges);

// Baseline JPEG, 4:2:0, no metadata.
std::string encodeJpeg(const Image& image, int quality);

// encodeJpeg fed one row (width * channels samples) at a time, top to bottom, so that the
// image need never be held whole; the same bytes.
class JpegRowEncoder {
 public:
  JpegRowEncoder(int width, int height, int channels, int quality);
  JpegRowEncoder(const JpegRowEncoder&) = delete;
  JpegRowEncoder& operator=(const JpegRowEncoder&) = delete;
  ~JpegRowEncoder();

  void addRow(const std::uint8_t* row);
  // The file, once every row has come.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// encodeJpeg(image, quality) of each of decodeFitted(bytes, sourcePath, maxEdges). An upright
// JPEG's fitted rows go to the encoders as they are finished, so that no fitted image is held
// whole either; with 2 threads they are resized and encoded on a second thread while the
// decoding goes on, the same bytes. Throws ImageFormatException with sourcePath.
std::vector<std::string> fittedJpegs(std::string_view bytes, const std::string& sourcePath,
                                     const std::vector<int>& maxEdges, int quality, int threads = 1);

}  // namespace sorvia::image
