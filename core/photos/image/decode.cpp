#include <algorithm>
#include <cstring>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <lcms2.h>
#include <jpeglib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "core/photos/image/cms_profile.h"
#include "core/photos/image/image.h"
#include "core/util/mutex.h"
#include "core/util/parallel.h"

namespace sorvia::image {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

bool isJpeg(std::string_view b) { return startsWith(b, "\xFF\xD8\xFF"); }
bool isPng(std::string_view b) { return startsWith(b, "\x89PNG\r\n\x1A\n"); }
bool isWebp(std::string_view b) { return b.size() >= 12 && startsWith(b, "RIFF") && b.substr(8, 4) == "WEBP"; }

// The most of one metadata chunk (EXIF, an ICC profile) that any decoder keeps; a real one is
// far smaller (JPEG caps EXIF at 64 KiB).
constexpr std::size_t kMaxMetadataChunkBytes = 8u << 20;

bool withinPixelCap(std::uint64_t width, std::uint64_t height) {
  return width > 0 && height > 0 && width * height <= kMaxImagePixels;
}

std::uint16_t be16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// ---------------------------------------------------------------- JPEG

struct JpegMarkers {
  std::string exif;
  std::string icc;
  bool adobe = false;  // APP14 "Adobe": CMYK samples are stored inverted
};

// Walks the segments before the first scan for EXIF, ICC chunks and the Adobe marker.
JpegMarkers readJpegMarkers(std::string_view bytes) {
  JpegMarkers markers;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::vector<std::pair<int, std::string_view>> iccChunks;
  int iccCount = 0;
  std::size_t pos = 2;
  while (pos + 4 <= n) {
    if (b[pos] != 0xFF) break;
    const unsigned char marker = b[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    const std::size_t length = be16(b + pos + 2);
    if (length < 2 || pos + 2 + length > n) break;
    std::string_view body = bytes.substr(pos + 4, length - 2);
    if (marker == 0xE1 && markers.exif.empty() && startsWith(body, std::string_view("Exif\0\0", 6))) {
      markers.exif = std::string(body.substr(6));
    } else if (marker == 0xE2 && startsWith(body, std::string_view("ICC_PROFILE\0", 12)) && body.size() >= 14) {
      int seq = static_cast<unsigned char>(body[12]);
      iccCount = static_cast<unsigned char>(body[13]);
      iccChunks.emplace_back(seq, body.substr(14));
    } else if (marker == 0xEE && startsWith(body, "Adobe")) {
      markers.adobe = true;
    }
    pos += 2 + length;
  }
  // A profile with missing or repeated chunks is ignored rather than guessed at.
  if (!iccChunks.empty() && static_cast<int>(iccChunks.size()) == iccCount) {
    std::sort(iccChunks.begin(), iccChunks.end());
    bool complete = true;
    for (int i = 0; i < iccCount; ++i) complete = complete && iccChunks[i].first == i + 1;
    if (complete) {
      for (const auto& chunk : iccChunks) markers.icc.append(chunk.second);
    }
  }
  return markers;
}

struct TjHandle {
  tjhandle h;
  explicit TjHandle(tjhandle handle) : h(handle) {}
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

// CMYK (as stored) to RGB, through the embedded CMYK profile when there is one.
Image cmykToRgb(const Image& cmyk, bool inverted, std::string_view icc) {
  Image rgb{cmyk.width, cmyk.height, 3, {}};
  const std::size_t count = static_cast<std::size_t>(cmyk.width) * cmyk.height;
  rgb.pixels.resize(count * 3);
  if (!icc.empty()) {
    CmsProfile in(cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size())));
    if (in.p && cmsGetColorSpace(in.p) == cmsSigCmykData) {
      CmsProfile out(cmsCreate_sRGBProfile());
      cmsHTRANSFORM t = cmsCreateTransform(in.p, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, out.p, TYPE_RGB_8,
                                           INTENT_PERCEPTUAL, 0);
      if (t) {
        for (int y = 0; y < cmyk.height; ++y) {
          cmsDoTransform(t, cmyk.pixels.data() + y * cmyk.rowBytes(), rgb.pixels.data() + y * rgb.rowBytes(),
                         static_cast<cmsUInt32Number>(cmyk.width));
        }
        cmsDeleteTransform(t);
        return rgb;
      }
    }
  }
  const std::uint8_t* s = cmyk.pixels.data();
  std::uint8_t* d = rgb.pixels.data();
  for (std::size_t i = 0; i < count; ++i, s += 4, d += 3) {
    unsigned k = inverted ? s[3] : 255u - s[3];
    for (int c = 0; c < 3; ++c) {
      unsigned v = inverted ? s[c] : 255u - s[c];
      d[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
    }
  }
  return rgb;
}

// The smallest of the power-of-two DCT scales (1/8, 1/4, 1/2) whose size still covers
// fitWithin(maxEdge) in both directions; 1/1 for maxEdge 0. Each averages whole 2x2, 4x4 or
// 8x8 blocks, which a box average then carries on from.
tjscalingfactor reducedScale(int width, int height, int maxEdge) {
  if (maxEdge > 0) {
    const Size target = fitWithin(width, height, maxEdge);
    for (int denom : {8, 4, 2}) {
      const tjscalingfactor f{1, denom};
      if (TJSCALED(width, f) >= target.width && TJSCALED(height, f) >= target.height) return f;
    }
  }
  return {1, 1};
}

DecodedImage decodeJpeg(std::string_view bytes, const std::string& sourcePath, int maxEdge) {
  TjHandle tj(tjInitDecompress());
  if (!tj.h) throw std::bad_alloc();
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.h, data, size, &width, &height, &subsamp, &colorspace) != 0 ||
      !withinPixelCap(width, height)) {
    throw ImageFormatException(sourcePath);
  }

  const tjscalingfactor scale = reducedScale(width, height, maxEdge);
  const int scaledWidth = TJSCALED(width, scale), scaledHeight = TJSCALED(height, scale);

  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  JpegMarkers markers = readJpegMarkers(bytes);
  Image decoded{scaledWidth, scaledHeight, cmyk ? 4 : 3, {}};
  decoded.pixels.resize(decoded.rowBytes() * scaledHeight);
  // A warning (truncated data, a broken entropy segment) counts as damage; so does a
  // progressive image of more than 500 scans, each of which would cost a pass over the image.
  if (tjDecompress2(tj.h, data, size, decoded.pixels.data(), scaledWidth, 0, scaledHeight,
                    cmyk ? TJPF_CMYK : TJPF_RGB, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
    throw ImageFormatException(sourcePath);
  }

  DecodedImage out;
  out.storedWidth = width;
  out.storedHeight = height;
  out.orientation = exifOrientation(markers.exif);
  if (cmyk) {
    out.image = cmykToRgb(decoded, markers.adobe, markers.icc);
  } else {
    out.image = std::move(decoded);
    out.iccProfile = std::move(markers.icc);
  }
  return out;
}

// ---------------------------------------------------------------- JPEG, streamed

// The scans a progressive JPEG may have before it counts as damaged, as in decodeJpeg.
constexpr int kMaxJpegScans = 500;

// Decoded rows handed over at a time, and the bands that can be under way at once: one being
// decoded while those before it are folded into the fitted sizes. The fold comes in bursts
// (the encoders work a row of blocks at a time), so the decoder may run a ring ahead; a
// waiting folder is woken once half of it is decoded.
constexpr int kBandRows = 16;
constexpr int kBands = 8;
constexpr int kWakeBands = kBands / 2;

struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }

// A warning (truncated data, a broken entropy segment) counts as damage.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0) jpegFail(info);
}

void jpegLimitScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans) jpegFail(info);
}

// Lives on the heap so that nothing libjpeg's longjmp skips over needs a destructor.
struct JpegStream {
  jpeg_decompress_struct info{};
  JpegFailure failure{};
  jpeg_progress_mgr progress{};
  bool created = false;
  bool cmyk = false;  // left to decodeImage
  int orientation = 1;
  std::vector<int> maxEdges;
  // Set for an upright photo: each fitted row is converted and encoded as soon as it is
  // finished, and the reducers keep none.
  std::optional<int> quality;
  std::string icc;
  std::vector<std::unique_ptr<SrgbRows>> converters;
  std::vector<std::unique_ptr<JpegRowEncoder>> encoders;
  std::vector<BoxReducer> reducers;
  std::unique_ptr<std::uint8_t[]> bands;  // not zeroed: the decoder fills every row before it is read
  std::vector<JSAMPROW> rows;  // kBandRows per slot
  int slots = 1;  // kBands where a second thread may fold; one band at a time without

  // The hand-over of bands between decoding and folding; band b of the stream goes to slot
  // b % slots.
  Mutex mutex;
  CondVar changed;
  int rowCounts[kBands] GUARDED_BY(mutex) = {};
  int decoded GUARDED_BY(mutex) = 0;  // bands
  int folded GUARDED_BY(mutex) = 0;
  bool folding GUARDED_BY(mutex) = false;
  bool folderRunning GUARDED_BY(mutex) = false;  // worker 1
  bool folderWaiting GUARDED_BY(mutex) = false;
  bool decoderWaiting GUARDED_BY(mutex) = false;
  bool allDecoded GUARDED_BY(mutex) = false;
  bool damaged GUARDED_BY(mutex) = false;
  bool stopped GUARDED_BY(mutex) = false;  // damage or a failed fold

  JpegStream() = default;
  JpegStream(const JpegStream&) = delete;
  JpegStream& operator=(const JpegStream&) = delete;
  ~JpegStream() {
    if (created) jpeg_destroy_decompress(&info);
  }

  void prepare(int threads) {
    const Size stored{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
    const int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    for (int edge : maxEdges) {
      const Size target = fittedStoredSize(stored, orientation, edge);
      BoxReducer::RowSink sink;
      if (quality) {
        SrgbRows* srgb = converters.emplace_back(std::make_unique<SrgbRows>(icc, target.width)).get();
        JpegRowEncoder* encoder =
            encoders.emplace_back(std::make_unique<JpegRowEncoder>(target.width, target.height, 3, *quality)).get();
        sink = [srgb, encoder](std::uint8_t* row) {
          srgb->convert(row);
          encoder->addRow(row);
        };
      }
      reducers.emplace_back(width, height, 3, target.width, target.height, std::move(sink));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    slots = threads > 1 ? kBands : 1;
    bands = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * kBandRows * slots);
    for (int i = 0; i < kBandRows * slots; ++i) rows.push_back(bands.get() + rowBytes * i);
  }

  // The next rows into slot `slot`: how many, or -1 for damage. The last band also finishes
  // the decompression. libjpeg gives a row or two a call, so a band takes several.
  int decodeBand(int slot) {
    if (setjmp(failure.jump)) return -1;
    JSAMPROW* band = rows.data() + slot * kBandRows;
    JDIMENSION count = 0;
    while (count < kBandRows && info.output_scanline < info.output_height) {
      const JDIMENSION got = jpeg_read_scanlines(&info, band + count, kBandRows - count);
      if (got == 0) return -1;
      count += got;
    }
    if (info.output_scanline >= info.output_height) jpeg_finish_decompress(&info);
    return count == 0 ? -1 : static_cast<int>(count);
  }

  void fold(int slot, int count) {
    for (int i = 0; i < count; ++i) {
      for (auto& reducer : reducers) reducer.addRow(rows[slot * kBandRows + i]);
    }
  }

  // One thread's share of the stream. Worker 0 decodes every band, so that libjpeg's state
  // stays in one core's cache; worker 1, where there is one, folds them in order. While worker
  // 1 is not running (not asked for, not started yet, or refused by the system) worker 0 folds
  // each band right after decoding it, still in its cache. A waiting thread is woken only when
  // there is work for it, and the folder only once half the ring is decoded: a wake-up costs
  // more than folding a band does.
  void pump(unsigned worker) {
    MutexLock lock(mutex);
    if (worker != 0) folderRunning = true;
    for (;;) {
      if (stopped || (allDecoded && folded == decoded)) return;
      bool wake = false;
      if (worker == 0 && !allDecoded && decoded - folded < (folderRunning ? slots : 1)) {
        const int slot = decoded % slots;
        lock.unlock();
        const int count = decodeBand(slot);
        lock.lock();
        if (count < 0) {
          damaged = stopped = true;
        } else {
          rowCounts[slot] = count;
          ++decoded;
          allDecoded = info.output_scanline >= info.output_height;
        }
        wake = folderWaiting && (stopped || allDecoded || decoded - folded >= kWakeBands);
      } else if (!folding && folded < decoded && (worker != 0 || !folderRunning)) {
        folding = true;
        const int slot = folded % slots, count = rowCounts[slot];
        lock.unlock();
        try {
          fold(slot, count);
        } catch (...) {
          lock.lock();
          stopped = true;
          lock.unlock();
          changed.notifyAll();
          throw;
        }
        lock.lock();
        folding = false;
        ++folded;
        // The folder may have come in while worker 0 folded, and waits for that band or the end.
        wake = decoderWaiting || folderWaiting;
      } else {
        (worker == 0 ? decoderWaiting : folderWaiting) = true;
        changed.wait(mutex);
        (worker == 0 ? decoderWaiting : folderWaiting) = false;
        continue;
      }
      // Woken without the lock held, so that the other thread need not wait for it at once.
      if (wake) {
        lock.unlock();
        changed.notifyAll();
        lock.lock();
      }
    }
  }
};

// False for damage; true with stream->cmyk set for a CMYK image, which is not decoded here.
bool streamJpeg(JpegStream* stream, std::string_view bytes, int threads) {
  jpeg_decompress_struct& info = stream->info;
  info.err = jpeg_std_error(&stream->failure.manager);
  stream->failure.manager.error_exit = jpegFail;
  stream->failure.manager.emit_message = jpegMessage;
  if (setjmp(stream->failure.jump)) return false;
  jpeg_create_decompress(&info);
  stream->created = true;
  stream->progress.progress_monitor = jpegLimitScans;
  info.progress = &stream->progress;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  if (!withinPixelCap(info.image_width, info.image_height)) return false;
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    stream->cmyk = true;
    return true;
  }
  const int maxEdge = *std::max_element(stream->maxEdges.begin(), stream->maxEdges.end());
  const tjscalingfactor scale =
      reducedScale(static_cast<int>(info.image_width), static_cast<int>(info.image_height), maxEdge);
  info.scale_num = static_cast<unsigned>(scale.num);
  info.scale_denom = static_cast<unsigned>(scale.denom);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  stream->prepare(threads);
  runWorkers(static_cast<unsigned>(threads), [stream](unsigned worker) { stream->pump(worker); });
  MutexLock lock(stream->mutex);
  return !stream->damaged;
}

// ---------------------------------------------------------------- PNG

// Beyond its pixels (held to kMaxImagePixels) a PNG can make libpng set aside only
// kMaxMetadataChunkBytes per chunk it keeps (an ICC profile, eXIf); a larger one is skipped.
// The text and other metadata chunks that libpng would read whole at whatever length they
// declare are never used here, so they are skipped unread. Image data is read in pieces.
constexpr png_uint_32 kMaxPngKeptChunks = 32;
constexpr png_byte kPngSkippedChunks[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL";
constexpr int kPngSkippedChunkCount = 6;
// Kept as an unknown chunk, which libpng holds to the chunk limit; its own eXIf reader is not.
constexpr png_byte kPngExifChunk[] = "eXIf";

// Lives on the heap so that nothing libpng's longjmp skips over needs a destructor.
struct PngJob {
  std::string_view bytes;
  std::size_t position = 8;
  Image image;
  std::vector<png_bytep> rows;
  std::string icc;
  std::string exif;
};

void pngRead(png_structp png, png_bytep out, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (job->bytes.size() - job->position < length) png_error(png, "truncated");
  std::memcpy(out, job->bytes.data() + job->position, length);
  job->position += length;
}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

bool decodePngInto(PngJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, job, pngRead);
  png_set_sig_bytes(png, 8);
  png_set_chunk_malloc_max(png, kMaxMetadataChunkBytes);
  png_set_chunk_cache_max(png, kMaxPngKeptChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kPngSkippedChunks, kPngSkippedChunkCount);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kPngExifChunk, 1);
  png_read_info(png, info);

  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (!withinPixelCap(width, height)) png_error(png, "too large");

  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileLength = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) != 0 && profile) {
    job->icc.assign(reinterpret_cast<const char*>(profile), profileLength);
  }

  png_set_expand(png);  // palette to RGB, low-bit grey to 8 bits, tRNS to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if (channels != 3 && channels != 4) png_error(png, "unexpected layout");

  job->image.width = static_cast<int>(width);
  job->image.height = static_cast<int>(height);
  job->image.channels = channels;
  job->image.pixels.resize(job->image.rowBytes() * height);
  job->rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->image.pixels.data() + y * job->image.rowBytes();
  png_read_image(png, job->rows.data());
  png_read_end(png, info);  // eXIf may follow the image data

  png_unknown_chunkp chunks = nullptr;
  const int chunkCount = png_get_unknown_chunks(png, info, &chunks);
  for (int i = 0; i < chunkCount; ++i) {
    if (std::memcmp(chunks[i].name, kPngExifChunk, 4) == 0 && chunks[i].data) {
      job->exif.assign(reinterpret_cast<const char*>(chunks[i].data), chunks[i].size);
      break;  // the first one counts
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

DecodedImage decodePng(std::string_view bytes, const std::string& sourcePath) {
  auto job = std::make_unique<PngJob>();
  job->bytes = bytes;
  if (!decodePngInto(job.get())) throw ImageFormatException(sourcePath);
  DecodedImage out;
  out.storedWidth = job->image.width;
  out.storedHeight = job->image.height;
  out.orientation = exifOrientation(job->exif);
  out.iccProfile = std::move(job->icc);
  out.image = std::move(job->image);
  blendOverWhite(out.image);
  return out;
}

// ---------------------------------------------------------------- WebP

// The demuxer holds every chunk within the file (it refuses one that reaches beyond); of the
// metadata, an EXIF or ICC chunk is copied only up to kMaxMetadataChunkBytes. The canvas and
// the first frame are held to kMaxImagePixels before a pixel is allocated, and only once.

struct Demuxer {
  WebPDemuxer* d;
  explicit Demuxer(WebPDemuxer* demuxer) : d(demuxer) {}
  ~Demuxer() {
    if (d) WebPDemuxDelete(d);
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  std::string chunk(const char fourcc[4]) const {
    WebPChunkIterator it;
    std::string out;
    if (WebPDemuxGetChunk(d, fourcc, 1, &it)) {
      if (it.chunk.size <= kMaxMetadataChunkBytes) {
        out.assign(reinterpret_cast<const char*>(it.chunk.bytes), it.chunk.size);
      }
      WebPDemuxReleaseChunkIterator(&it);
    }
    return out;
  }
};

DecodedImage decodeWebp(std::string_view bytes, const std::string& sourcePath) {
  auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, bytes.size(), &features) != VP8_STATUS_OK) throw ImageFormatException(sourcePath);
  WebPData webpData{data, bytes.size()};
  Demuxer demux(WebPDemux(&webpData));
  if (!demux.d) throw ImageFormatException(sourcePath);
  const auto canvasWidth = WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_WIDTH);
  const auto canvasHeight = WebPDemuxGetI(demux.d, WEBP_FF_CANVAS_HEIGHT);
  if (!withinPixelCap(canvasWidth, canvasHeight)) throw ImageFormatException(sourcePath);

  DecodedImage out;
  out.orientation = exifOrientation(demux.chunk("EXIF"));
  out.iccProfile = demux.chunk("ICCP");
  Image& img = out.image;

  if (features.has_animation) {
    // The first frame as shown: a key frame, so it lands on a transparent canvas where it
    // stands. Decoded straight into the canvas, which is the one allocation (an animation
    // decoder would keep two more of its size).
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.d, 1, &frame)) throw ImageFormatException(sourcePath);
    std::unique_ptr<WebPIterator, void (*)(WebPIterator*)> release(&frame, &WebPDemuxReleaseIterator);
    WebPBitstreamFeatures frameFeatures;
    if (WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &frameFeatures) != VP8_STATUS_OK ||
        frameFeatures.width != frame.width || frameFeatures.height != frame.height || frame.x_offset < 0 ||
        frame.y_offset < 0 || static_cast<std::uint64_t>(frame.x_offset) + frame.width > canvasWidth ||
        static_cast<std::uint64_t>(frame.y_offset) + frame.height > canvasHeight) {
      throw ImageFormatException(sourcePath);
    }
    img = Image{static_cast<int>(canvasWidth), static_cast<int>(canvasHeight), 4, {}};
    img.pixels.resize(img.rowBytes() * img.height);
    const std::size_t at = (static_cast<std::size_t>(frame.y_offset) * canvasWidth + frame.x_offset) * 4;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw std::bad_alloc();
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.pixels.data() + at;
    config.output.u.RGBA.stride = static_cast<int>(img.rowBytes());
    config.output.u.RGBA.size = img.pixels.size() - at;
    const auto status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) throw ImageFormatException(sourcePath);
  } else {
    if (!withinPixelCap(features.width, features.height)) throw ImageFormatException(sourcePath);
    img = Image{features.width, features.height, features.has_alpha ? 4 : 3, {}};
    img.pixels.resize(img.rowBytes() * img.height);
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw std::bad_alloc();
    config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(img.rowBytes());
    config.output.u.RGBA.size = img.pixels.size();
    const auto status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) throw ImageFormatException(sourcePath);
  }
  out.storedWidth = img.width;
  out.storedHeight = img.height;
  blendOverWhite(img);
  return out;
}

}  // namespace

int exifOrientation(std::string_view exif) {
  if (startsWith(exif, std::string_view("Exif\0\0", 6))) exif.remove_prefix(6);
  if (exif.size() < 8) return 1;
  const auto* b = reinterpret_cast<const unsigned char*>(exif.data());
  bool little;
  if (b[0] == 'I' && b[1] == 'I') {
    little = true;
  } else if (b[0] == 'M' && b[1] == 'M') {
    little = false;
  } else {
    return 1;
  }
  auto u16 = [&](std::size_t at) -> unsigned {
    return little ? (b[at] | b[at + 1] << 8) : (b[at] << 8 | b[at + 1]);
  };
  auto u32 = [&](std::size_t at) -> std::uint64_t {
    return little ? (std::uint64_t{b[at]} | std::uint64_t{b[at + 1]} << 8 | std::uint64_t{b[at + 2]} << 16 |
                     std::uint64_t{b[at + 3]} << 24)
                  : (std::uint64_t{b[at]} << 24 | std::uint64_t{b[at + 1]} << 16 | std::uint64_t{b[at + 2]} << 8 |
                     std::uint64_t{b[at + 3]});
  };
  if (u16(2) != 42) return 1;
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > exif.size()) return 1;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + 12ull * i;
    if (entry + 12 > exif.size()) return 1;
    if (u16(entry) != 0x0112) continue;
    if (u16(entry + 2) != 3 || u32(entry + 4) != 1) return 1;  // one SHORT
    const unsigned value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

namespace {

// The stream of a JPEG's rows into the fitted sizes, encoded on the way for an upright photo
// when a quality is given; nullptr for a CMYK JPEG, which only decodeImage handles.
std::unique_ptr<JpegStream> fitJpeg(std::string_view bytes, const std::string& sourcePath,
                                    const std::vector<int>& maxEdges, std::optional<int> quality, int threads) {
  auto stream = std::make_unique<JpegStream>();
  JpegMarkers markers = readJpegMarkers(bytes);
  stream->orientation = exifOrientation(markers.exif);
  stream->maxEdges = maxEdges;
  stream->icc = std::move(markers.icc);
  if (stream->orientation == 1) stream->quality = quality;
  if (!streamJpeg(stream.get(), bytes, threads)) throw ImageFormatException(sourcePath);
  if (stream->cmyk) return nullptr;
  return stream;
}

std::vector<Image> fitWhole(std::string_view bytes, const std::string& sourcePath, const std::vector<int>& maxEdges) {
  const DecodedImage decoded =
      decodeImage(bytes, sourcePath, *std::max_element(maxEdges.begin(), maxEdges.end()));
  std::vector<Image> fitted;
  for (int edge : maxEdges) fitted.push_back(fitUpright(decoded, edge));
  return fitted;
}

}  // namespace

std::vector<Image> decodeFitted(std::string_view bytes, const std::string& sourcePath,
                                const std::vector<int>& maxEdges) {
  if (maxEdges.empty()) return {};
  if (isJpeg(bytes)) {
    if (const auto stream = fitJpeg(bytes, sourcePath, maxEdges, std::nullopt, 1)) {
      std::vector<Image> fitted;
      for (auto& reducer : stream->reducers) {
        fitted.push_back(uprightInSrgb(reducer.take(), stream->orientation, stream->icc));
      }
      return fitted;
    }
  }
  return fitWhole(bytes, sourcePath, maxEdges);
}

std::vector<std::string> fittedJpegs(std::string_view bytes, const std::string& sourcePath,
                                     const std::vector<int>& maxEdges, int quality, int threads) {
  std::vector<std::string> files;
  if (maxEdges.empty()) return files;
  std::vector<Image> fitted;
  if (isJpeg(bytes)) {
    if (const auto stream = fitJpeg(bytes, sourcePath, maxEdges, quality, threads)) {
      if (stream->quality) {
        for (auto& encoder : stream->encoders) files.push_back(encoder->finish());
        return files;
      }
      for (auto& reducer : stream->reducers) {
        fitted.push_back(uprightInSrgb(reducer.take(), stream->orientation, stream->icc));
      }
    }
  }
  if (fitted.empty()) fitted = fitWhole(bytes, sourcePath, maxEdges);
  for (const Image& image : fitted) files.push_back(encodeJpeg(image, quality));
  return files;
}

bool headReadsAsImage(std::string_view head, bool more) {
  const auto* b = reinterpret_cast<const unsigned char*>(head.data());
  const std::size_t n = head.size();
  if (isJpeg(head)) {
    // The segments up to the frame header, which holds the size.
    std::size_t pos = 2;
    for (;;) {
      if (pos + 4 > n) return more;
      if (b[pos] != 0xFF) return false;
      const unsigned char marker = b[pos + 1];
      if (marker == 0xFF) {
        ++pos;
        continue;
      }
      if (marker == 0xD9 || marker == 0xDA) return false;  // ended, or a scan before any frame
      if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        pos += 2;
        continue;
      }
      const std::size_t length = be16(b + pos + 2);
      if (length < 2) return false;
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (pos + 9 > n) return more;
        return be16(b + pos + 7) > 0;  // the width; the height may follow in a later marker
      }
      pos += 2 + length;
    }
  }
  if (isPng(head)) {
    if (n < 24) return false;
    return std::memcmp(b + 12, "IHDR", 4) == 0 && (b[16] | b[17] | b[18] | b[19]) != 0 &&
           (b[20] | b[21] | b[22] | b[23]) != 0;
  }
  if (isWebp(head)) {
    int width = 0;
    int height = 0;
    return WebPGetInfo(b, n, &width, &height) != 0 && width > 0 && height > 0;
  }
  return false;
}

DecodedImage decodeImage(std::string_view bytes, const std::string& sourcePath, int maxEdge) {
  if (isJpeg(bytes)) return decodeJpeg(bytes, sourcePath, maxEdge);
  if (isPng(bytes)) return decodePng(bytes, sourcePath);
  if (isWebp(bytes)) return decodeWebp(bytes, sourcePath);
  throw ImageFormatException(sourcePath);
}

}  // namespace sorvia::image
