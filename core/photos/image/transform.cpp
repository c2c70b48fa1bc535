#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <jpeglib.h>
#include <lcms2.h>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "core/photos/image/cms_profile.h"
#include "core/photos/image/image.h"

namespace sorvia::image {

Size fitWithin(int width, int height, int maxEdge) {
  const int longSide = std::max(width, height);
  if (longSide <= maxEdge) return {width, height};
  const double scale = static_cast<double>(maxEdge) / longSide;
  auto side = [&](int v) {
    return std::clamp(static_cast<int>(std::round(v * scale)), 1, maxEdge);
  };
  return {side(width), side(height)};
}

namespace {

// The source pixels that one target pixel covers along one axis, with their covered
// fractions. Target pixel i spans [i*n/m, (i+1)*n/m); working in units of 1/m source pixel
// keeps the bounds exact integers.
struct Axis {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;
  std::vector<float> weights;
};

Axis makeAxis(int sourceLength, int targetLength) {
  Axis axis;
  const std::int64_t n = sourceLength, m = targetLength;
  axis.first.resize(targetLength);
  axis.count.resize(targetLength);
  axis.offset.resize(targetLength);
  for (std::int64_t i = 0; i < m; ++i) {
    const std::int64_t lo = i * n, hi = (i + 1) * n;
    const std::int64_t j0 = lo / m, j1 = (hi - 1) / m;
    axis.first[i] = static_cast<int>(j0);
    axis.count[i] = static_cast<int>(j1 - j0 + 1);
    axis.offset[i] = static_cast<int>(axis.weights.size());
    for (std::int64_t j = j0; j <= j1; ++j) {
      const std::int64_t covered = std::min(hi, (j + 1) * m) - std::max(lo, j * m);
      axis.weights.push_back(static_cast<float>(static_cast<double>(covered) / static_cast<double>(n)));
    }
  }
  return axis;
}

// The same weights with one tap count for every target pixel, the shorter runs padded with
// zero weights (shifted left at the far end), so that the inner loop has a fixed length.
struct Taps {
  int taps = 1;
  std::vector<int> first;
  std::vector<float> weights;  // `taps` per target pixel
};

Taps makeTaps(const Axis& axis, int sourceLength) {
  Taps t;
  t.taps = *std::max_element(axis.count.begin(), axis.count.end());
  const std::size_t m = axis.first.size();
  t.first.resize(m);
  t.weights.assign(m * static_cast<std::size_t>(t.taps), 0.0f);
  for (std::size_t i = 0; i < m; ++i) {
    const int first = std::min(axis.first[i], sourceLength - t.taps);
    t.first[i] = first;
    for (int k = 0; k < axis.count[i]; ++k) {
      t.weights[i * t.taps + (axis.first[i] - first) + k] = axis.weights[axis.offset[i] + k];
    }
  }
  return t;
}

// The loops over whole rows, a fifth of a photo's work, are also built for AVX2, which the
// loader picks where the processor has it. Without FMA, the sums come out the same bit for bit
// on every processor.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define SORVIA_ROW_LOOP [[gnu::target_clones("avx2", "default")]]
#else
#define SORVIA_ROW_LOOP
#endif

// T taps per target pixel; 0 for h.taps. A known count gets a loop the compiler unrolls
// completely.
#if defined(__SSE2__) || defined(_M_X64)
// One pixel's channels in one vector: each tap is a single load of C (and for RGB one spare)
// samples, in the same order of multiplies and adds as a sum per channel, so the bytes are
// the same. `src` has a spare sample after its last pixel.
template <int C, int T>
[[gnu::always_inline]] inline void resizeRowTaps(const float* src, std::uint8_t* dst, const Taps& h, int targetWidth) {
  static_assert(C == 3 || C == 4);
  const int taps = T > 0 ? T : h.taps;
  const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
  for (int x = 0; x < targetWidth; ++x) {
    const float* w = h.weights.data() + static_cast<std::size_t>(x) * taps;
    const float* p = src + static_cast<std::size_t>(h.first[x]) * C;
    __m128 acc = _mm_mul_ps(_mm_set1_ps(w[0]), _mm_loadu_ps(p));
    for (int k = 1; k < taps; ++k) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(w[k]), _mm_loadu_ps(p + k * C)));
    const __m128i whole = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(acc, half), zero), top));
    const __m128i narrow = _mm_packs_epi32(whole, whole);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(narrow, narrow));
    // An RGB pixel's fourth byte is the next pixel's first, written right after; not past the row.
    std::memcpy(dst + static_cast<std::size_t>(x) * C, &bytes, C == 4 || x + 1 < targetWidth ? 4 : 3);
  }
}
#else
template <int C, int T>
[[gnu::always_inline]] inline void resizeRowTaps(const float* src, std::uint8_t* dst, const Taps& h, int targetWidth) {
  const int taps = T > 0 ? T : h.taps;
  for (int x = 0; x < targetWidth; ++x) {
    const float* w = h.weights.data() + static_cast<std::size_t>(x) * taps;
    const float* p = src + static_cast<std::size_t>(h.first[x]) * C;
    float acc[C] = {};
    for (int k = 0; k < taps; ++k) {
      for (int c = 0; c < C; ++c) acc[c] += w[k] * p[k * C + c];
    }
    for (int c = 0; c < C; ++c) dst[x * C + c] = static_cast<std::uint8_t>(std::clamp(acc[c] + 0.5f, 0.0f, 255.0f));
  }
}
#endif

template <int C>
[[gnu::always_inline]] inline void resizeRow(const float* src, std::uint8_t* dst, const Taps& h, int targetWidth) {
  switch (h.taps) {
    case 1: return resizeRowTaps<C, 1>(src, dst, h, targetWidth);
    case 2: return resizeRowTaps<C, 2>(src, dst, h, targetWidth);
    case 3: return resizeRowTaps<C, 3>(src, dst, h, targetWidth);
    case 4: return resizeRowTaps<C, 4>(src, dst, h, targetWidth);
    default: return resizeRowTaps<C, 0>(src, dst, h, targetWidth);
  }
}

SORVIA_ROW_LOOP void resizeRgbRow(const float* src, std::uint8_t* dst, const Taps& h, int targetWidth) {
  resizeRow<3>(src, dst, h, targetWidth);
}

SORVIA_ROW_LOOP void resizeRgbaRow(const float* src, std::uint8_t* dst, const Taps& h, int targetWidth) {
  resizeRow<4>(src, dst, h, targetWidth);
}

SORVIA_ROW_LOOP void startSum(float* sum, const std::uint8_t* row, std::size_t n, float w) {
  for (std::size_t i = 0; i < n; ++i) sum[i] = w * static_cast<float>(row[i]);
}

SORVIA_ROW_LOOP void addToSum(float* sum, const std::uint8_t* row, std::size_t n, float w) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += w * static_cast<float>(row[i]);
}

SORVIA_ROW_LOOP void endAndStart(float* ending, float* starting, const std::uint8_t* row, std::size_t n, float w0,
                                 float w1) {
  for (std::size_t i = 0; i < n; ++i) {
    const float value = static_cast<float>(row[i]);
    ending[i] += w0 * value;
    starting[i] = w1 * value;
  }
}

}  // namespace

struct BoxReducer::Axes {
  Taps horizontal;
  Axis vertical;
  std::size_t samples = 0;  // per source row
  int ring = 1;             // target rows that can be open at once
  std::vector<float> sums;  // `ring` rows of `samples`, target row y in slot y % ring
};

BoxReducer::BoxReducer(int sourceWidth, int sourceHeight, int channels, int width, int height, RowSink sink)
    : axes_(std::make_unique<Axes>()), sink_(std::move(sink)), out_{width, height, channels, {}} {
  out_.pixels.resize(out_.rowBytes() * (sink_ ? 1 : height));
  Axes& a = *axes_;
  a.horizontal = makeTaps(makeAxis(sourceWidth, width), sourceWidth);
  a.vertical = makeAxis(sourceHeight, height);
  a.samples = static_cast<std::size_t>(sourceWidth) * channels;
  // One source row lies in at most ceil(height / sourceHeight) + 1 target rows.
  a.ring = std::min(height, (height + sourceHeight - 1) / sourceHeight + 1);
  a.sums.resize(a.samples * a.ring + 1);  // the horizontal pass may read one sample past a row
}

BoxReducer::BoxReducer(BoxReducer&&) noexcept = default;
BoxReducer& BoxReducer::operator=(BoxReducer&&) noexcept = default;
BoxReducer::~BoxReducer() = default;

void BoxReducer::addRow(const std::uint8_t* row) {
  // Vertical first: the weighted sum of whole source rows is one long loop that vectorises;
  // the horizontal pass then runs once per target row, not once per source row.
  Axes& a = *axes_;
  const Axis& v = a.vertical;
  const std::size_t n = a.samples;
  const int j = sourceRow_++;
  auto sumOf = [&](int y) { return a.sums.data() + static_cast<std::size_t>(y % a.ring) * n; };
  auto weightOf = [&](int y) { return v.weights[v.offset[y] + (j - v.first[y])]; };
  const int y0 = nextTarget_;
  int touched = 0;
  while (y0 + touched < out_.height && v.first[y0 + touched] <= j) ++touched;
  // A reduction puts a source row into one target row, or ends one and starts the next:
  // those get a single pass over the row.
  if (touched == 2 && j == v.first[y0 + 1] && j == v.first[y0] + v.count[y0] - 1 && j != v.first[y0]) {
    endAndStart(sumOf(y0), sumOf(y0 + 1), row, n, weightOf(y0), weightOf(y0 + 1));
  } else {
    for (int y = y0; y < y0 + touched; ++y) {
      if (j == v.first[y]) {
        startSum(sumOf(y), row, n, weightOf(y));
      } else {
        addToSum(sumOf(y), row, n, weightOf(y));
      }
    }
  }
  for (int y = y0; y < y0 + touched; ++y) {
    if (j != v.first[y] + v.count[y] - 1) continue;
    std::uint8_t* dst = out_.pixels.data() + (sink_ ? 0 : static_cast<std::size_t>(y) * out_.rowBytes());
    if (out_.channels == 3) {
      resizeRgbRow(sumOf(y), dst, a.horizontal, out_.width);
    } else {
      resizeRgbaRow(sumOf(y), dst, a.horizontal, out_.width);
    }
    if (sink_) sink_(dst);
    nextTarget_ = y + 1;
  }
}

Image BoxReducer::take() {
  if (sink_) out_.pixels.clear();
  return std::move(out_);
}

Image boxResize(const Image& source, int width, int height) {
  BoxReducer reducer(source.width, source.height, source.channels, width, height);
  for (int y = 0; y < source.height; ++y) {
    reducer.addRow(source.pixels.data() + static_cast<std::size_t>(y) * source.rowBytes());
  }
  return reducer.take();
}

Size storedSizeFor(Size upright, int orientation) {
  return orientation >= 5 && orientation <= 8 ? Size{upright.height, upright.width} : upright;
}

Image applyOrientation(const Image& stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int sw = stored.width, sh = stored.height, ch = stored.channels;
  const bool swap = orientation >= 5;
  Image out{swap ? sh : sw, swap ? sw : sh, ch, {}};
  out.pixels.resize(out.rowBytes() * out.height);
  for (int dy = 0; dy < out.height; ++dy) {
    std::uint8_t* d = out.pixels.data() + static_cast<std::size_t>(dy) * out.rowBytes();
    for (int dx = 0; dx < out.width; ++dx, d += ch) {
      int sx = 0, sy = 0;
      switch (orientation) {
        case 2: sx = sw - 1 - dx; sy = dy; break;            // mirrored
        case 3: sx = sw - 1 - dx; sy = sh - 1 - dy; break;   // upside down
        case 4: sx = dx; sy = sh - 1 - dy; break;            // mirrored upside down
        case 5: sx = dy; sy = dx; break;                     // transposed
        case 6: sx = dy; sy = sh - 1 - dx; break;            // needs 90 degrees clockwise
        case 7: sx = sw - 1 - dy; sy = sh - 1 - dx; break;   // transversed
        case 8: sx = sw - 1 - dy; sy = dx; break;            // needs 90 degrees anticlockwise
      }
      std::memcpy(d, stored.pixels.data() + (static_cast<std::size_t>(sy) * sw + sx) * ch, ch);
    }
  }
  return out;
}

void blendOverWhite(Image& image) {
  if (image.channels != 4) return;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::uint8_t* p = image.pixels.data();
  // Writing three bytes per pixel behind the four being read is safe in place.
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = p[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      p[i * 3 + c] = static_cast<std::uint8_t>((p[i * 4 + c] * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  image.channels = 3;
  image.pixels.resize(count * 3);
  image.pixels.shrink_to_fit();
}

namespace {

bool describesSrgb(cmsHPROFILE profile) {
  char description[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
  return std::strncmp(description, "sRGB", 4) == 0;
}

}  // namespace

SrgbRows::SrgbRows(std::string_view iccProfile, int width) : width_(width) {
  if (iccProfile.empty()) return;
  CmsProfile in(cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size())));
  if (!in.p) return;
  // Held as a number: a profile's header may name a colour space outside lcms2's enumeration.
  const cmsUInt32Number space = cmsGetColorSpace(in.p);
  if (space == cmsSigRgbData && describesSrgb(in.p)) return;
  if (space != cmsSigRgbData && space != cmsSigGrayData) return;
  CmsProfile out(cmsCreate_sRGBProfile());
  grey_ = space == cmsSigGrayData;
  transform_ = cmsCreateTransform(in.p, grey_ ? TYPE_GRAY_8 : TYPE_RGB_8, out.p, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  if (grey_) greyRow_.resize(static_cast<std::size_t>(width));
}

SrgbRows::~SrgbRows() {
  if (transform_) cmsDeleteTransform(transform_);
}

void SrgbRows::convert(std::uint8_t* row) {
  if (!transform_) return;
  const auto width = static_cast<cmsUInt32Number>(width_);
  if (grey_) {
    // A grey source was expanded to equal RGB samples; the profile wants one.
    for (cmsUInt32Number x = 0; x < width; ++x) greyRow_[x] = row[x * 3];
    cmsDoTransform(transform_, greyRow_.data(), row, width);
  } else {
    cmsDoTransform(transform_, row, row, width);
  }
}

void convertToSrgb(Image& image, std::string_view iccProfile) {
  if (iccProfile.empty() || image.channels != 3) return;
  SrgbRows rows(iccProfile, image.width);
  for (int y = 0; y < image.height; ++y) rows.convert(image.pixels.data() + static_cast<std::size_t>(y) * image.rowBytes());
}

Size fittedStoredSize(Size stored, int orientation, int maxEdge) {
  const Size upright = storedSizeFor(stored, orientation);
  return storedSizeFor(fitWithin(upright.width, upright.height, maxEdge), orientation);
}

Image uprightInSrgb(Image fitted, int orientation, std::string_view iccProfile) {
  if (orientation >= 2 && orientation <= 8) fitted = applyOrientation(fitted, orientation);
  convertToSrgb(fitted, iccProfile);
  return fitted;
}

Image fitUpright(const DecodedImage& decoded, int maxEdge) {
  const Size target = fittedStoredSize({decoded.storedWidth, decoded.storedHeight}, decoded.orientation, maxEdge);
  const Image& source = decoded.image;
  return uprightInSrgb(target.width == source.width && target.height == source.height
                           ? source
                           : boxResize(source, target.width, target.height),
                       decoded.orientation, decoded.iccProfile);
}

namespace {

struct EncoderFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void encoderFail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<EncoderFailure*>(info->err)->jump, 1);
}

}  // namespace

// Lives on the heap so that nothing libjpeg's longjmp skips over needs a destructor.
struct JpegRowEncoder::State {
  jpeg_compress_struct info{};
  EncoderFailure failure{};
  jpeg_destination_mgr destination{};
  std::unique_ptr<JOCTET[]> buffer;  // not zeroed: libjpeg writes before anything is read
  std::size_t capacity = 0;
  std::size_t estimate = 1u << 16;  // the first capacity
  std::string bytes;

  // The output goes to a buffer of ours sized for the usual file at this size, growing by
  // doubling, instead of through libjpeg's own small one.
  static void grow(j_compress_ptr info, std::size_t filled) {
    State& s = *reinterpret_cast<State*>(info->client_data);
    const std::size_t capacity = std::max(s.capacity * 2, s.estimate);
    auto larger = std::make_unique_for_overwrite<JOCTET[]>(capacity);
    if (filled > 0) std::memcpy(larger.get(), s.buffer.get(), filled);
    s.buffer = std::move(larger);
    s.capacity = capacity;
    s.destination.next_output_byte = s.buffer.get() + filled;
    s.destination.free_in_buffer = capacity - filled;
  }
  static void start(j_compress_ptr info) { grow(info, 0); }
  static boolean full(j_compress_ptr info) {
    State& s = *reinterpret_cast<State*>(info->client_data);
    grow(info, s.capacity);
    return TRUE;
  }
  static void end(j_compress_ptr info) {
    State& s = *reinterpret_cast<State*>(info->client_data);
    s.bytes.assign(reinterpret_cast<const char*>(s.buffer.get()), s.capacity - s.destination.free_in_buffer);
    s.buffer.reset();
  }
};

JpegRowEncoder::JpegRowEncoder(int width, int height, int channels, int quality) : state_(std::make_unique<State>()) {
  State& s = *state_;
  jpeg_compress_struct& info = s.info;
  info.err = jpeg_std_error(&s.failure.manager);
  s.failure.manager.error_exit = encoderFail;
  if (setjmp(s.failure.jump)) {
    jpeg_destroy_compress(&info);
    throw std::runtime_error("JPEG encoding failed");
  }
  jpeg_create_compress(&info);
  info.client_data = &s;
  // Half a byte per pixel holds a photo at the qualities used without growing.
  s.estimate = std::max<std::size_t>(s.estimate, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2);
  s.destination.init_destination = State::start;
  s.destination.empty_output_buffer = State::full;
  s.destination.term_destination = State::end;
  info.dest = &s.destination;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = channels;
  info.in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  // What TurboJPEG's compressor sets for 4:2:0 at this quality, so the bytes stay the same.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
  jpeg_set_colorspace(&info, JCS_YCbCr);
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    info.comp_info[c].h_samp_factor = 1;
    info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&info, TRUE);
}

JpegRowEncoder::~JpegRowEncoder() {
  if (state_) jpeg_destroy_compress(&state_->info);
}

void JpegRowEncoder::addRow(const std::uint8_t* row) {
  State& s = *state_;
  JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
  if (setjmp(s.failure.jump)) throw std::runtime_error("JPEG encoding failed");
  jpeg_write_scanlines(&s.info, rows, 1);
}

std::string JpegRowEncoder::finish() {
  State& s = *state_;
  if (setjmp(s.failure.jump)) throw std::runtime_error("JPEG encoding failed");
  jpeg_finish_compress(&s.info);
  return std::move(s.bytes);
}

std::string encodeJpeg(const Image& image, int quality) {
  JpegRowEncoder encoder(image.width, image.height, image.channels, quality);
  for (int y = 0; y < image.height; ++y) encoder.addRow(image.pixels.data() + static_cast<std::size_t>(y) * image.rowBytes());
  return encoder.finish();
}

}  // namespace sorvia::image
