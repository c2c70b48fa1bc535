// The hostile inputs the readers must survive, one reader per run, so that the time and peak
// memory of each can be taken from outside:
//
//   bench_hostile make <folder>                    writes every case's input
//   /usr/bin/time -v bench_hostile <case> <folder> runs the reader on it
//   bench_hostile customer <folder>                writes containers for sorvia-customer
//
// Each case prints how the reader answered. Not a test: the figures are read by hand.

#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include "core/package/crypto/package_cipher.h"
#include "core/package/package_verification.h"
#include "core/package/package_zip.h"
#include "core/photos/image/image.h"
#include "core/selection/import_validator.h"
#include "core/util/canonical_json.h"
#include "core/util/files.h"
#include "core/util/hash.h"
#include "tests/package/package_fixture.h"
#include "tests/package/zip_forge.h"
#include "tests/selection/submission_fixtures.h"
#include "tests/support/nested_json.h"
#include "tests/support/temp_dir.h"

namespace sorvia {
namespace {

namespace fs = std::filesystem;
using test::ForgedEntry;

// The sample packages are built for this id and verifyPackage is asked for the same one, so a
// refusal comes from the forged part and not from a foreign project.
constexpr const char* kProject = "prj_0123456789abcdef0123456789abcdef";
constexpr const char* kAccessCode = "ABCDEFGHJKLM";
// Nesting levels of every deep value here. A reader that recurses once per level needs 100,000
// stack frames for it, so the limit on depth has to act before the stack runs out.
constexpr int kDepth = 100000;

// A deep value followed by another member: the shape that made the reader copy it.
std::string deepMember() { return "{\"a\":" + test::nestedArraysText(kDepth) + ",\"b\":1}"; }

using test::devSignatureFile;
using test::forgedEntries;

// A refusal arrives as an exception. It becomes text here, so a refused package still ends in a
// normal run with an answer and a time.
std::string verifyOutcome(const fs::path& file) {
  try {
    verifyPackage(file, kProject, trustedPublicKeys());
    return "verified";
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

// Swaps the content of one named entry in a one-photo package and leaves the others as they were.
// A name that matches no entry changes nothing, and the case would then measure an unaltered
// package.
std::string withEntry(const std::string& name, const std::string& content) {
  std::vector<ForgedEntry> entries = forgedEntries(test::samplePackage(kProject, 1));
  for (ForgedEntry& e : entries) {
    if (e.name == name) e.content = content;
  }
  return test::forgeZip(entries);
}

// Only JsonParseError counts as a refusal. Another exception leaves this function uncaught and
// ends the program, which keeps it apart from an orderly answer.
std::string parseOutcome(std::string_view text) {
  try {
    return std::string("accepted: ") + parseJsonStrict(text).type_name();
  } catch (const JsonParseError& e) {
    return std::string("refused: ") + e.what();
  }
}

// This reader reports failure in its result instead of throwing, so the failure is dereferenced
// only after succeeded() has returned false.
std::string validateOutcome(const std::string& bytes) {
  SelectionImportValidator validator(std::make_shared<LocalProjectsImportContext>("/nonexistent"));
  const SelectionImportResult result = validator.validate(bytes);
  if (result.succeeded()) return "accepted";
  return std::string("refused: ") + importFailureName(*result.failure) + " " + result.detail.value_or("");
}

// A sound document with one member's value replaced by a deep one; in canonical key order
// other members follow it.
std::string documentWithDeep(const std::string& member) {
  // The deep value is put in as text. The member first gets the short marker "@@", the document is
  // serialized, and then the marker is replaced, so canonicalJson does not have to walk 100,000
  // levels itself.
  SelectionSubmissionV2 doc = test::sampleSubmission(SubmissionMode::photographerFinish);
  Json json = doc.toJson();
  if (member == "caption") {
    json["photos"][0]["caption"] = "@@";
  } else {
    json[member] = "@@";
  }
  std::string text = canonicalJson(json);
  // The 4 characters replaced are the marker with its two quotes; leaving the quotes would turn
  // the arrays into a string. Only the first match is replaced, so the marker must not occur
  // earlier in the sample.
  text.replace(text.find("\"@@\""), 4, test::nestedArraysText(kDepth));
  return text;
}

// The length field is written from declaredLength and not from the data, so it can claim more than
// follows. The checksum covers type and data, as PNG requires, and stays correct for what is
// really there.
std::string pngChunk(const std::string& type, const std::string& data, std::uint32_t declaredLength) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(declaredLength >> shift));
  const std::string body = type + data;
  out += body;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(crc >> shift));
  return out;
}

std::string decodeOutcome(const std::string& bytes) {
  try {
    const image::DecodedImage decoded = image::decodeImage(bytes, "hostile", 0);
    return "decoded " + std::to_string(decoded.image.width) + "x" + std::to_string(decoded.image.height);
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

// RIFF numbers are little-endian, unlike PNG's: 10 becomes the bytes 0A 00 00 00.
std::string le32(std::uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

// A 1x1 PNG whose second chunk claims 0x3FFFFFFF bytes, just under 1 GiB, in a file of 57. The
// signature and IHDR take 33 bytes, the cut chunk 15 (length, type and "Comment", without its
// checksum), and 9 filler bytes follow. A reader that allocates by the claimed length shows it in
// its peak memory.
std::string pngBytes(const std::string& chunkType) {
  std::string ihdr;
  for (std::uint32_t v : {1u, 1u}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<char>(v >> shift));
  }
  // Bit depth 8, colour type 2 (RGB), then zero for compression, filter and interlace. The
  // explicit length 5 is needed because a plain C string would end at the first zero byte.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1A\n" + pngChunk("IHDR", ihdr, 13);
  png += pngChunk(chunkType, "Comment", 0x3FFFFFFF).substr(0, 4 + 4 + 7);
  png.resize(57, 'x');
  return png;
}

// An animation whose canvas is 12,000 x 12,000 pixels and whose one frame is a single pixel.
std::string webpBigCanvas() {
  // The canvas has 144 million pixels, 576 MB at four bytes each, while the file stays tiny. A
  // check on the file size or on the frame alone would not notice it.
  const std::uint8_t pixel[4] = {10, 20, 30, 255};
  std::uint8_t* encoded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
  WebPMux* mux = WebPMuxNew();
  WebPMuxFrameInfo frame{};
  frame.bitstream = {encoded, size};
  frame.id = WEBP_CHUNK_ANMF;
  frame.duration = 100;
  frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
  frame.blend_method = WEBP_MUX_NO_BLEND;
  // The last argument makes the mux copy the bitstream, so `encoded` remains ours and is freed at
  // the end.
  WebPMuxPushFrame(mux, &frame, 1);
  WebPMuxAnimParams params{0, 0};
  WebPMuxSetAnimationParams(mux, &params);
  WebPMuxSetCanvasSize(mux, 12000, 12000);
  WebPData out;
  WebPDataInit(&out);
  WebPMuxAssemble(mux, &out);
  // The assembled bytes belong to `out`, so they are copied into the string before WebPDataClear
  // releases them.
  std::string bytes(reinterpret_cast<const char*>(out.bytes), out.size);
  WebPDataClear(&out);
  WebPMuxDelete(mux);
  WebPFree(encoded);
  return bytes;
}

// The two halves run in separate processes: `make` writes the file, and a later start hands its
// path to `run`. Building the input thus stays out of the reader's figures, except in the cases
// that make nothing and build their value inside `run`.
struct HostileCase {
  std::function<std::string()> make;                      // the input's bytes
  std::function<std::string(const fs::path& input)> run;  // the reader's answer
};

// Turns a reader of bytes into one that takes a path. Loading the file therefore counts in the
// measured time and memory.
auto onBytes(std::function<std::string(const std::string&)> reader) {
  return [reader](const fs::path& input) { return reader(readFileBytes(input)); };
}

const std::map<std::string, HostileCase>& cases() {
  const auto parse = onBytes(parseOutcome);
  const auto validate = onBytes(validateOutcome);
  const auto decode = onBytes(decodeOutcome);
  const auto nothing = [] { return std::string(); };
  static const std::map<std::string, HostileCase> all = {
      {"json-deep-member", {deepMember, parse}},
      {"json-nul-number", {[] { return std::string("123\0garbage", 11); }, parse}},
      {"json-nul-object", {[] { return std::string("{\"a\":1}\0{\"a\":2}", 15); }, parse}},
      {"compact-deep",
       {nothing,
        [](const fs::path&) {
          // Built in memory so that the writer is tested without the parser, which might refuse
          // such depth first. The input file of this case is empty and unused, and the time
          // includes building the value.
          const Json value = test::nestedArrays(kDepth);
          try {
            return "written: " + std::to_string(toCompactJson(value).size()) + " bytes";
          } catch (const std::exception& e) {
            return std::string("refused: ") + e.what();
          }
        }}},
      {"submission-deep-version",
       {nothing,
        [](const fs::path&) {
          // Handed over as a ready Json value, so the submission's own check of the version meets
          // the depth and not the text parser.
          Json doc = Json::object();
          doc["schema_version"] = test::nestedArrays(kDepth);
          try {
            SelectionSubmissionV2::parse(doc);
            return std::string("accepted");
          } catch (const SubmissionFormatException& e) {
            return std::string("refused: ") + e.what();
          }
        }}},
      {"validate-deep-version", {[] { return documentWithDeep("schema_version"); }, validate}},
      {"validate-deep-integrity", {[] { return documentWithDeep("integrity"); }, validate}},
      {"validate-deep-caption", {[] { return documentWithDeep("caption"); }, validate}},
      {"validate-nul-junk",
       {[] {
          // A zero byte and 13 characters, hence the length 14. A reader that treats the bytes as
          // a C string would stop at the zero and miss the trailing object.
          return test::sampleSubmission(SubmissionMode::photographerFinish).toFileBytes() +
                 std::string("\0{\"junk\":true}", 14);
        },
        validate}},
      {"verify-deep-sig", {[] { return withEntry("manifest.sig", deepMember()); }, verifyOutcome}},
      {"verify-deep-project", {[] { return withEntry("project.json", deepMember()); }, verifyOutcome}},
      {"verify-sig-nul",
       {[] {
          // The signature file is made over the compact manifest, and only the zero byte and
          // "garbage" after it are wrong.
          const test::PackageParts parts = test::samplePackage(kProject, 1);
          const std::string sig = devSignatureFile(toCompactJson(parts.manifest));
          return withEntry("manifest.sig", sig + std::string("\0garbage", 8));
        },
        verifyOutcome}},
      {"verify-sig-brackets", {[] { return withEntry("manifest.sig", std::string(20'000'000, '[')); }, verifyOutcome}},
      {"verify-declared-1gib",
       {[] {
          std::vector<ForgedEntry> entries = forgedEntries(test::samplePackage(kProject, 32));
          for (ForgedEntry& e : entries) {
            if (e.name.starts_with("previews/")) {
              // About 1,000 real bytes against a declared 1 GiB. Adding the name makes the content
              // differ from entry to entry.
              e.content = std::string(1000, 'p') + e.name;
              e.declaredSize = 1u << 30;
            }
          }
          return test::forgeZip(entries);
        },
        verifyOutcome}},
      {"verify-bad-crc",
       {[] {
          std::vector<ForgedEntry> entries = forgedEntries(test::samplePackage(kProject, 1));
          entries.back().crc = 0x12345678;
          return test::forgeZip(entries);
        },
        verifyOutcome}},
      {"png-text-chunk", {[] { return pngBytes("tEXt"); }, decode}},
      {"png-exif-chunk", {[] { return pngBytes("eXIf"); }, decode}},
      {"webp-huge-chunk",
       {[] {
          // VP8X with an EXIF flag, then an EXIF chunk that claims far more than the file holds.
          std::string body = "WEBP";
          // The six zero bytes are the canvas width and height, each stored minus one in 24 bits,
          // so the canvas is 1x1.
          body += "VP8X" + le32(10) + std::string("\x08\x00\x00\x00", 4) + std::string(6, '\0');
          body += "EXIF" + le32(0x3FFFFFFF) + std::string(16, 'e');
          // The outer size is true: 4 + 18 + 24 = 46 bytes. Only the EXIF length inside it is
          // false.
          return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
        },
        decode}},
      {"webp-big-canvas", {webpBigCanvas, decode}},
  };
  return all;
}

// Containers for `sorvia-customer list|extract <file> ABCD-EFGH-JKLM <folder>`.
void writeCustomerFiles(const fs::path& folder) {
  fs::create_directories(folder);
  // Encryption reads the plain zip from disk, so that file is removed only afterwards, leaving
  // just the .qvet container in the folder.
  auto seal = [&](const std::string& name, const std::string& zipBytes) {
    const fs::path plain = test::writeFile(folder / (name + ".zip"), zipBytes);
    encryptPackageFile(kAccessCode, plain, folder / (name + ".qvet"));
    fs::remove(plain);
    std::cout << (folder / (name + ".qvet")).string() << "\n";
  };
  const test::PackageParts parts = test::samplePackage(kProject, 3);
  // Edits a copy, so each case starts from the same sound parts.
  auto withManifest = [&](const Json& manifest) {
    test::PackageParts edited = parts;
    edited.manifest = manifest;
    return forgedEntries(edited);
  };
  seal("sound", test::forgeZip(forgedEntries(parts)));

  // The header asks for 1 GiB and 16 passes.
  std::string sound = readFileBytes(folder / "sound.qvet");
  // Two big-endian numbers starting at byte 6: 0x00100000 is 1,048,576 KiB, or 1 GiB, and 0x10 is
  // 16. Eight bytes replace eight, so nothing after them moves. This needs sound.qvet, which the
  // seal call above has written.
  sound.replace(6, 8, std::string("\x00\x10\x00\x00\x00\x00\x00\x10", 8));
  test::writeFile(folder / "kdf.qvet", sound);
  std::cout << (folder / "kdf.qvet").string() << "\n";

  Json wrongType = parts.manifest;
  wrongType["project_id"] = 7;
  seal("wrong-type", test::forgeZip(withManifest(wrongType)));

  Json repeated = parts.manifest;
  // The count of photos stays at three, but the first two now share one id.
  repeated["photos"][1] = repeated["photos"][0];
  seal("repeated-id", test::forgeZip(withManifest(repeated)));

  // manifest.sig padded to 200 MB of white space: valid JSON, read in full before the check.
  std::vector<ForgedEntry> padded = forgedEntries(parts);
  // Index 2 must be manifest.sig in the order forgedEntries returns; if that order changes,
  // another entry gets the padding.
  padded[2].content += std::string(200'000'000, ' ');
  seal("large-sig", test::forgeZip(padded));

  // 200 photos and 150,000 or 300,000 other entries.
  const test::PackageParts many = test::samplePackage(kProject, 200);
  for (const int others : {150000, 300000}) {
    std::vector<ZipSource> sources;
    for (const ForgedEntry& e : forgedEntries(many)) sources.push_back({e.name, e.content, std::nullopt});
    // Empty entries with distinct names, so the cost comes from their number and not from content
    // or duplicates.
    for (int i = 0; i < others; ++i) sources.push_back({"x/" + std::to_string(i), "", std::nullopt});
    test::TempDir work;
    writeDeflatedZip(work / "many.zip", sources, 4);
    seal("entries-" + std::to_string(others), readFileBytes(work / "many.zip"));
  }
}

}  // namespace
}  // namespace sorvia

// A command with the wrong number of arguments, such as `make` without a folder, is no case name
// either and falls through to the usage text and exit code 2.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const std::string command = argc > 1 ? argv[1] : "";
  const auto& all = sorvia::cases();
  if (command == "make" && argc == 3) {
    fs::create_directories(argv[2]);
    for (const auto& [name, c] : all) sorvia::test::writeFile(fs::path(argv[2]) / name, c.make());
    return 0;
  }
  if (command == "customer" && argc == 3) {
    sorvia::writeCustomerFiles(argv[2]);
    return 0;
  }
  const auto found = all.find(command);
  if (found == all.end() || argc != 3) {
    std::cout << "bench_hostile make <folder> | customer <folder> | <case> <folder>; cases:\n";
    for (const auto& [name, c] : all) std::cout << "  " << name << "\n";
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  // The input is the file named after the case, so `make` must have run on the same folder before.
  const std::string outcome = found->second.run(fs::path(argv[2]) / command);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The answer is cut to 300 characters, since a message may quote its input. A refusal also exits
  // with 0: it is a result to read, not a failure of the bench.
  std::cout << command << ": " << outcome.substr(0, 300) << "\n" << "seconds: " << seconds << "\n";
  return 0;
}
