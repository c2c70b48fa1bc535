/*
 * Builds photos in memory for tests and measures the results. A picture starts as a function of x
 * and y that makeImage turns into packed pixels; the encoders then hand those bytes to TurboJPEG,
 * libpng or libwebp and return the finished file as a string. Metadata is put in by hand for JPEG,
 * through libpng for PNG and through the WebP muxer for WebP. The functions share no state, and
 * the encoders throw std::runtime_error when the library reports a failure. The profile helpers
 * use Little CMS to make ICC data that the JPEG and PNG encoders can embed.
 */
#include "tests/photos/image_fixtures.h"

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <lcms2.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace sorvia::test {

// Pixels are stored row by row from the top, channels side by side, with no padding between rows.
// Without alpha the function's fourth value is dropped, so an opaque image keeps no trace of it.
Image makeImage(int width, int height, const std::function<Rgba(int, int)>& pixel, bool alpha) {
  Image img{width, height, alpha ? 4 : 3, {}};
  img.pixels.resize(img.rowBytes() * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba p = pixel(x, y);
      // The cast to size_t comes before the multiplication so that the offset is not computed in
      // int.
      std::uint8_t* d = img.pixels.data() + (static_cast<std::size_t>(y) * width + x) * img.channels;
      d[0] = p.r;
      d[1] = p.g;
      d[2] = p.b;
      if (alpha) d[3] = p.a;
    }
  }
  return img;
}

// Integer halves decide the borders: at width 5 the left part is columns 0 and 1 and the right
// part columns 2 to 4.
Image quadrants(int width, int height) {
  return makeImage(width, height, [&](int x, int y) -> Rgba {
    const bool right = x >= width / 2, bottom = y >= height / 2;
    if (!bottom) return right ? Rgba{0, 200, 0, 255} : Rgba{200, 0, 0, 255};
    return right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 200, 255};
  });
}

// The coordinates must lie inside the image. A three-channel image reports alpha 255, which lets
// callers widen RGB to RGBA by copying through this function.
Rgba pixelAt(const Image& img, int x, int y) {
  const std::uint8_t* p = img.pixels.data() + (static_cast<std::size_t>(y) * img.width + x) * img.channels;
  return {p[0], p[1], p[2], img.channels == 4 ? p[3] : std::uint8_t{255}};
}

// The block is 26 bytes long: an 8-byte header, a 2-byte entry count, one 12-byte entry and a
// 4-byte link to the next directory. Values outside 1 to 8 are written as given, so tests can also
// make invalid tags.
std::string exifWithOrientation(int orientation, bool littleEndian) {
  std::string t;
  auto u16 = [&](unsigned v) {
    if (littleEndian) {
      t.push_back(static_cast<char>(v & 0xFF));
      t.push_back(static_cast<char>(v >> 8));
    } else {
      t.push_back(static_cast<char>(v >> 8));
      t.push_back(static_cast<char>(v & 0xFF));
    }
  };
  // The order of the two halves follows the byte order too; swapping only the bytes inside each
  // half would give neither form.
  auto u32 = [&](std::uint32_t v) {
    if (littleEndian) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    } else {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
  };
  t += littleEndian ? "II" : "MM";
  u16(42);
  // The directory starts at byte 8, right after this header.
  u32(8);
  u16(1);                                 // one entry
  u16(0x0112);                            // orientation
  u16(3);                                 // SHORT
  u32(1);                                 // one value
  // A SHORT sits in the first two bytes of the four-byte value field in both byte orders, so the
  // padding always follows it.
  u16(static_cast<unsigned>(orientation));  // value, padded to four bytes
  u16(0);
  u32(0);                                 // no next IFD
  return t;
}

namespace {

// The length field is 16 bits wide and counts its own two bytes but not the marker, so a body may
// hold at most 65533 bytes.
std::string segment(unsigned char marker, const std::string& body) {
  std::string s("\xFF", 1);
  s.push_back(static_cast<char>(marker));
  const std::size_t length = body.size() + 2;
  s.push_back(static_cast<char>(length >> 8));
  s.push_back(static_cast<char>(length & 0xFF));
  return s + body;
}

}  // namespace

std::string encodeTestJpeg(const Image& img, const JpegOptions& options) {
  tjhandle tj = tjInitCompress();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int flags = options.progressive ? TJFLAG_PROGRESSIVE : 0;
  // An explicit sampling value wins over grey, and grey wins over subsampled. RGBX makes the
  // encoder skip the fourth byte, so alpha is ignored rather than blended. Pitch 0 means tightly
  // packed rows.
  if (tjCompress2(tj, img.pixels.data(), img.width, 0, img.height, img.channels == 4 ? TJPF_RGBX : TJPF_RGB,
                  &buffer, &size,
                  options.sampling >= 0 ? options.sampling
                  : options.grey        ? TJSAMP_GRAY
                  : options.subsampled  ? TJSAMP_420
                                        : TJSAMP_444,
                  options.quality, flags) != 0) {
    throw std::runtime_error(tjGetErrorStr2(tj));
  }
  // The bytes are copied out first because the buffer belongs to TurboJPEG and goes back through
  // tjFree.
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  tjFree(buffer);
  tjDestroy(tj);

  std::string extra;
  // The length is given explicitly because the literal contains NUL bytes, at which a plain C
  // string would end.
  if (!options.exif.empty()) extra += segment(0xE1, std::string("Exif\0\0", 6) + options.exif);
  // The last two bytes say chunk 1 of 1, so the whole profile must fit in this single segment.
  if (!options.icc.empty()) extra += segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + options.icc);
  // The first two bytes are the start-of-image marker, which must stay first; the metadata
  // segments go directly behind it.
  return jpeg.substr(0, 2) + extra + jpeg.substr(2);
}

namespace {

struct PngSink {
  std::string bytes;
};

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  static_cast<PngSink*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<const char*>(data), length);
}
// Memory needs no flushing, but a function has to be given: with null, libpng would install its
// stdio flush, which takes the io pointer for a FILE*.
void pngFlush(png_structp) {}

// Everything the writer needs sits behind one pointer, so nothing that libpng's longjmp
// skips over can be left stale in a register.
struct PngWriteJob {
  const Image& img;
  const PngOptions& options;
  std::vector<std::vector<std::uint8_t>>& rows;
  std::vector<png_color>& palette;
  std::vector<png_byte>& trns;
  int colorType;
  int depth;
  PngSink* sink;
};

void writePng(PngWriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error callbacks given, libpng reports an error by jumping back here with a non-zero
  // result, which becomes a C++ exception once its structures are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png write failed");
  }
  png_set_write_fn(png, job->sink, pngWrite, pngFlush);
  png_set_IHDR(png, info, job->img.width, job->img.height, job->depth, job->colorType,
               job->options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Only palette images fill these vectors. The tRNS table has one alpha for each palette entry,
  // opaque ones included.
  if (!job->palette.empty()) {
    png_set_PLTE(png, info, job->palette.data(), static_cast<int>(job->palette.size()));
    png_set_tRNS(png, info, job->trns.data(), static_cast<int>(job->trns.size()), nullptr);
  }
  if (!job->options.icc.empty()) {
    png_set_iCCP(png, info, "icc", 0, reinterpret_cast<png_const_bytep>(job->options.icc.data()),
                 static_cast<png_uint_32>(job->options.icc.size()));
  }
  if (!job->options.exif.empty()) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(job->options.exif.size()),
                   reinterpret_cast<png_bytep>(const_cast<char*>(job->options.exif.data())));
  }
  // Palette, profile and EXIF have to be set before this call, which writes the chunks that come
  // ahead of the pixels.
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (auto& r : job->rows) pointers.push_back(r.data());
  // Takes all rows at once, since Adam7 goes over the whole image in several passes; libpng runs
  // those passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

}  // namespace

// Converts the pixels to rows in the wanted PNG layout, then lets writePng stream them into the
// sink. The grey kinds take the red channel alone, so their source should have equal channels.
std::string encodeTestPng(const Image& img, const PngOptions& options) {
  using Kind = PngOptions::Kind;
  auto sink = std::make_unique<PngSink>();
  std::vector<std::vector<std::uint8_t>> rows(img.height);
  std::vector<png_color> palette;
  std::vector<png_byte> trns;
  const int colorType = options.kind == Kind::rgba        ? PNG_COLOR_TYPE_RGB_ALPHA
                        : options.kind == Kind::grey      ? PNG_COLOR_TYPE_GRAY
                        : options.kind == Kind::greyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                        : options.kind == Kind::palette   ? PNG_COLOR_TYPE_PALETTE
                                                          : PNG_COLOR_TYPE_RGB;
  const int depth = options.kind == Kind::rgb16 ? 16 : 8;
  for (int y = 0; y < img.height; ++y) {
    auto& row = rows[y];
    for (int x = 0; x < img.width; ++x) {
      const Rgba p = pixelAt(img, x, y);
      switch (options.kind) {
        case Kind::rgb:
          row.insert(row.end(), {p.r, p.g, p.b});
          break;
        case Kind::rgba:
          row.insert(row.end(), {p.r, p.g, p.b, p.a});
          break;
        case Kind::grey:
          row.push_back(p.r);
          break;
        case Kind::greyAlpha:
          row.insert(row.end(), {p.r, p.a});
          break;
        case Kind::rgb16:
          // Writing the byte twice scales 8 bits to 16 exactly: 200 becomes 0xC8C8, or 51400. Both
          // bytes being equal, byte order does not matter.
          for (std::uint8_t v : {p.r, p.g, p.b}) row.insert(row.end(), {v, v});  // v * 257
          break;
        case Kind::palette: {
          std::size_t index = 0;
          // Colour and alpha together identify an entry, so one colour at two opacities takes two
          // entries. The palette and trns vectors grow together and share their index.
          while (index < palette.size() && !(palette[index].red == p.r && palette[index].green == p.g &&
                                             palette[index].blue == p.b && trns[index] == p.a)) {
            ++index;
          }
          if (index == palette.size()) {
            palette.push_back({p.r, p.g, p.b});
            trns.push_back(p.a);
          }
          // An index is one byte, so the image may have at most 256 different colour and alpha
          // pairs.
          row.push_back(static_cast<std::uint8_t>(index));
          break;
        }
      }
    }
  }

  PngWriteJob job{img, options, rows, palette, trns, colorType, depth, sink.get()};
  writePng(&job);
  return sink->bytes;
}

namespace {

// The EXIF bytes go in as a bare TIFF block, without the prefix that the JPEG segment has. With no
// EXIF the file is returned untouched.
std::string assembleWithExif(const std::string& webp, const std::string& exif) {
  if (exif.empty()) return webp;
  WebPData image{reinterpret_cast<const std::uint8_t*>(webp.data()), webp.size()};
  WebPMux* mux = WebPMuxCreate(&image, 1);
  WebPData chunk{reinterpret_cast<const std::uint8_t*>(exif.data()), exif.size()};
  if (!mux || WebPMuxSetChunk(mux, "EXIF", &chunk, 1) != WEBP_MUX_OK) throw std::runtime_error("mux failed");
  WebPData out;
  WebPDataInit(&out);
  if (WebPMuxAssemble(mux, &out) != WEBP_MUX_OK) throw std::runtime_error("mux assemble failed");
  std::string bytes(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  return bytes;
}

}  // namespace

// The lossy forms use quality 95. The encoders return the file size, and 0 stands for failure.
std::string encodeTestWebp(const Image& img, const WebpOptions& options) {
  std::uint8_t* out = nullptr;
  std::size_t size = 0;
  const int stride = static_cast<int>(img.rowBytes());
  if (img.channels == 4) {
    size = options.lossless ? WebPEncodeLosslessRGBA(img.pixels.data(), img.width, img.height, stride, &out)
                            : WebPEncodeRGBA(img.pixels.data(), img.width, img.height, stride, 95, &out);
  } else {
    size = options.lossless ? WebPEncodeLosslessRGB(img.pixels.data(), img.width, img.height, stride, &out)
                            : WebPEncodeRGB(img.pixels.data(), img.width, img.height, stride, 95, &out);
  }
  if (size == 0) throw std::runtime_error("webp encode failed");
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return assembleWithExif(bytes, options.exif);
}

// Both frames must have the same size, because the canvas is taken from the first.
std::string encodeTestAnimatedWebp(const Image& first, const Image& second) {
  WebPAnimEncoderOptions animOptions;
  WebPAnimEncoderOptionsInit(&animOptions);
  WebPAnimEncoder* encoder = WebPAnimEncoderNew(first.width, first.height, &animOptions);
  WebPConfig config;
  WebPConfigInit(&config);
  config.lossless = 1;
  int timestamp = 0;
  for (const Image* frame : {&first, &second}) {
    Image rgba = *frame;
    if (rgba.channels == 3) {
      rgba = makeImage(frame->width, frame->height, [&](int x, int y) { return pixelAt(*frame, x, y); }, true);
    }
    WebPPicture picture;
    WebPPictureInit(&picture);
    // Has to be set before the import, which then fills the ARGB plane that lossless coding works
    // from instead of converting to YUV.
    picture.use_argb = 1;
    picture.width = rgba.width;
    picture.height = rgba.height;
    WebPPictureImportRGBA(&picture, rgba.pixels.data(), static_cast<int>(rgba.rowBytes()));
    if (!WebPAnimEncoderAdd(encoder, &picture, timestamp, &config)) throw std::runtime_error("anim add failed");
    WebPPictureFree(&picture);
    timestamp += 100;
  }
  // A null frame closes the sequence. Its timestamp, 200 here, gives the second frame its
  // duration, as a frame lasts until the next timestamp.
  WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
  WebPData data;
  WebPDataInit(&data);
  if (!WebPAnimEncoderAssemble(encoder, &data)) throw std::runtime_error("anim assemble failed");
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  WebPAnimEncoderDelete(encoder);
  return bytes;
}

std::string encodeTestWebpFrameOnCanvas(const Image& frame, int canvasWidth, int canvasHeight, int x, int y) {
  const Image rgba = makeImage(frame.width, frame.height, [&](int fx, int fy) { return pixelAt(frame, fx, fy); }, true);
  std::uint8_t* encoded = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGBA(rgba.pixels.data(), rgba.width, rgba.height, static_cast<int>(rgba.rowBytes()), &encoded);
  if (size == 0) throw std::runtime_error("webp frame encode failed");
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo info{};
  info.bitstream = {encoded, size};
  // WebP stores frame offsets halved, so an odd offset cannot be represented.
  info.x_offset = x;
  info.y_offset = y;
  info.duration = 100;
  info.id = WEBP_CHUNK_ANMF;
  info.dispose_method = WEBP_MUX_DISPOSE_NONE;
  info.blend_method = WEBP_MUX_NO_BLEND;
  // A fully transparent background and an endless loop.
  const WebPMuxAnimParams params{0, 0};
  WebPData data;
  WebPDataInit(&data);
  // The steps stop at the first failure. The result is copied and everything released before the
  // throw, so both outcomes clean up alike.
  const bool ok = WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK &&
                  WebPMuxSetCanvasSize(mux, canvasWidth, canvasHeight) == WEBP_MUX_OK &&
                  WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
  std::string bytes = ok ? std::string(reinterpret_cast<const char*>(data.bytes), data.size) : std::string();
  WebPDataClear(&data);
  WebPMuxDelete(mux);
  WebPFree(encoded);
  if (!ok) throw std::runtime_error("webp mux failed");
  return bytes;
}

// The header is read first to size the buffer. Asking for RGB gives three channels even for a
// greyscale file.
Image decodeJpegForTest(const std::string& bytes) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, ss = 0, cs = 0;
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (tjDecompressHeader3(tj, data, bytes.size(), &w, &h, &ss, &cs) != 0) throw std::runtime_error("not a jpeg");
  Image img{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  if (tjDecompress2(tj, data, bytes.size(), img.pixels.data(), w, 0, h, TJPF_RGB, 0) != 0) {
    throw std::runtime_error("jpeg decode failed");
  }
  tjDestroy(tj);
  return img;
}

// The mean runs over all channel values together. If every value is off by 1 the mean square error
// is 1 and the result about 48.1 dB.
double psnr(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) throw std::invalid_argument("sizes");
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    const double d = static_cast<double>(a.pixels[i]) - b.pixels[i];
    sum += d * d;
  }
  // Returning here also keeps the division below away from a zero error.
  if (sum == 0) return std::numeric_limits<double>::infinity();
  const double mse = sum / static_cast<double>(a.pixels.size());
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

namespace {

// Takes over the profile and closes it. The first save, with a null buffer, only reports the size;
// the second fills the buffer.
std::string saveProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace

std::string linearRgbProfile() {
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  // All three channels share one curve, so it is freed once.
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(linear);
  return saveProfile(profile);
}

std::string srgbProfile() { return saveProfile(cmsCreate_sRGBProfile()); }

std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(SORVIA_PHOTO_FIXTURES) / name;
}

}  // namespace sorvia::test
