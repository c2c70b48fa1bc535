/*
 * Produces the fuzz seeds by running the builder and the customer tool on a small generated
 * project inside a temporary work folder. Each step reads what earlier ones left there: photos,
 * project record, processed images, sealed package, plain ZIP, answers, import. Only when all of
 * these have succeeded are files copied to the output, one folder per fuzz target, and the work
 * folder is then removed.
 */
#include "fuzz/fuzz_seeds.h"

#include <algorithm>

#include "core/package/package.h"
#include "core/photos/processor.h"
#include "core/photos/scanner.h"
#include "core/project/project_repository.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "core/util/ids.h"
#include "fuzz/fuzz_checks.h"
#include "tests/photos/image_fixtures.h"
#include "tools/customer/customer_package.h"
#include "tools/customer/qvet_reader.h"
#include "tools/customer/selection_writer.h"
#include "tools/devserver/dev_signing_key.h"

namespace sorvia::fuzz {
namespace {

namespace fs = std::filesystem;
using test::Rgba;

// Creates missing parent folders first, so callers can name nested paths directly.
void put(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  writeFileDirect(file, bytes);
}

// Signs with the development key whatever the two unused string arguments say, and returns that
// key's id beside the signature.
class DevKeySigner : public ManifestSigner {
 public:
  ManifestSignature sign(std::string_view manifest, const std::string&, const std::string&) override {
    return {devserver::devKeyId(), devserver::ed25519Sign(devserver::devSeed(), manifest)};
  }
};

// The photos of the seed project: each format and its variants, with EXIF and a profile.
void writeSourcePhotos(const fs::path& folder) {
  using Kind = test::PngOptions::Kind;
  const test::Image rgb = test::quadrants(48, 32);
  // Few colours, so that it also fits a palette.
  const test::Image rgba = test::makeImage(40, 24, [](int x, int y) {
    // The cuts at x 10 and 20 and at y 12 leave six colours, two of them with alpha 128, so
    // transparency is covered as well.
    return Rgba{static_cast<std::uint8_t>(x < 20 ? 200 : 20), static_cast<std::uint8_t>(y < 12 ? 30 : 160), 90,
                static_cast<std::uint8_t>(x < 10 ? 128 : 255)};
  }, true);
  // Orientation 6 asks for a quarter turn clockwise, so width and height swap when the photo is
  // shown upright.
  const std::string turned = test::exifWithOrientation(6);
  put(folder / "ceremony/IMG_0001.jpg", test::encodeTestJpeg(rgb, {.subsampled = true, .exif = turned}));
  put(folder / "ceremony/IMG_0002.jpg", test::encodeTestJpeg(rgb, {.progressive = true, .grey = true}));
  put(folder / "ceremony/IMG_0003.jpg", test::encodeTestJpeg(rgb, {.icc = test::linearRgbProfile()}));
  put(folder / "party/IMG_0004.png",
                  test::encodeTestPng(rgba, {.kind = Kind::rgba, .exif = test::exifWithOrientation(3, true)}));
  put(folder / "party/IMG_0005.png", test::encodeTestPng(rgba, {.kind = Kind::palette, .interlaced = true}));
  put(folder / "party/IMG_0006.png", test::encodeTestPng(rgb, {.kind = Kind::rgb16, .icc = test::srgbProfile()}));
  put(folder / "party/IMG_0007.webp", test::encodeTestWebp(rgb, {.exif = test::exifWithOrientation(8)}));
  put(folder / "party/IMG_0008.webp", test::encodeTestWebp(rgba, {.lossless = true}));
  put(folder / "party/IMG_0009.webp", test::encodeTestAnimatedWebp(rgb, test::quadrants(48, 32)));
}

// Every file below `folder` (with that extension, when one is given) as a seed, named by its
// path after the prefix.
void copySeeds(const fs::path& folder, const fs::path& seeds, std::string_view prefix, std::string_view extension = "") {
  // Done before the loop, so the seed folder exists even when no file matches.
  fs::create_directories(seeds);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // The extension is compared with its dot and exact case: ".jpg" does not take "A.JPG".
    if (!extension.empty() && entry.path().extension() != extension) continue;
    std::string name = std::string(prefix) + fs::relative(entry.path(), folder).generic_string();
    // Seeds lie flat in one folder, so "ceremony/IMG_0001.jpg" becomes "ceremony_IMG_0001.jpg".
    std::replace(name.begin(), name.end(), '/', '_');
    put(seeds / name, readFileBytes(entry.path()));
  }
}

}  // namespace

void makeFuzzSeeds(const fs::path& out) {
  const fs::path work = fs::temp_directory_path() / generatePrefixedId("sorvia-seeds-");
  const fs::path root = work / "projects";
  const fs::path photos = work / "photos";
  const std::string projectId(kSeedProjectId);
  const fs::path projectDir = root / projectId;
  writeSourcePhotos(photos);

  // A project record as the repository writes it, under the seeds' project id.
  ProjectRepository repository(root, systemNow);
  // The four numbers are the same as those given to createPackage below.
  Project project = repository.create({"Seed", "Customer", "Wedding", 2, 6, 2, 2});
  // The new project has an id of its own, while the checks expect kSeedProjectId. Folder and
  // record have to change together, and the rename goes first because projectDir does not exist
  // until then.
  fs::rename(repository.projectDirectory(project.projectId), projectDir);
  project.projectId = projectId;
  project.sourceFolder = pathToUtf8(photos);
  writeFileReplacing(projectDir / kProjectRecordFileName, toPrettyJson(project.toJson(), true));

  const ScanResult scanned = PhotoScanner().scan(pathToUtf8(photos));
  const ProcessingResult processed =
      ProjectProcessor(root).process(CancelToken{}, {}, scanned.photos, projectId, pathToUtf8(photos));
  // Failed photos are listed in the result, so without this test the seeds could lack a format
  // unnoticed.
  if (!processed.issues.empty()) throw std::runtime_error("a seed photo failed: " + processed.issues[0].message);

  DevKeySigner signer;
  const PackageResult built = createPackage(std::string(kSeedAccessCode), {2, 6, 2, 2}, projectId, root, signer);
  const fs::path zip = work / "package.zip";
  // The package is built sealed; its plain ZIP is needed both as a seed and for openPlainPackage.
  customer::decryptQvetFile(kSeedAccessCode, built.path, zip);

  // The customer's answers, and one of them imported.
  const customer::CustomerPackage opened = customer::openPlainPackage(zip);
  const fs::path answers = work / "answers";
  int n = 0;
  // Two modes times two choices give selection_1.json to selection_4.json. The first,
  // photographerFinish with all, is the one imported below.
  for (auto mode : {customer::AnswerMode::photographerFinish, customer::AnswerMode::completeItMyself}) {
    for (auto choice : {customer::AnswerChoice::all, customer::AnswerChoice::random}) {
      const customer::Answer answer = writeSelectionDocument(opened, {mode, choice, 7});
      put(answers / ("selection_" + std::to_string(++n) + ".json"), answer.fileBytes);
    }
  }
  // Has to run before the project folder is copied, so that JSON files the import leaves there
  // become seeds too.
  const SelectionImportStoreResult imported = SelectionImportStore::forProjectsRoot(root).import(
      readFileBytes(answers / "selection_1.json"), projectId, "selection_1.json");
  // A result without a selection must stop the build, or the seeds would lack an imported answer.
  if (!imported.selection) throw std::runtime_error("the seed selection was not imported");

  const fs::path unpacked = work / "unpacked";
  // Written out as files because copySeeds works on folders.
  for (const char* name : {"manifest.json", "manifest.sig", "project.json"}) {
    put(unpacked / name, opened.readEntry(name));
  }

  // The json folder is filled from three sources, and the prefixes keep equal names apart: the
  // package's project.json arrives as "package_project.json".
  copySeeds(unpacked, out / "json", "package_");
  copySeeds(projectDir, out / "json", "project_", ".json");
  copySeeds(answers, out / "json", "");
  copySeeds(projectDir, out / "records", "", ".json");
  copySeeds(answers, out / "selection", "");
  put(out / "package" / "package.zip", readFileBytes(zip));
  put(out / "customer" / "package.zip", readFileBytes(zip));
  // Starts with "QVET" and so takes the decrypting path of checkCustomerInput, while the ZIP
  // beside it goes straight to the package reader.
  put(out / "customer" / "package.qvet", readFileBytes(built.path));
  copySeeds(photos, out / "image", "");
  copySeeds(projectDir, out / "image", "", ".jpg");  // previews and thumbnails
  // A bare block without an image around it, because checkImageInput first reads its whole input
  // as TIFF.
  put(out / "image" / "exif_block.tiff", test::exifWithOrientation(5, true));

  // Must precede the removal: on Linux, entries cannot be deleted from a folder without write
  // permission.
  SelectionImportStore::makeTreeWritable(work);
  // Through the file seam, which drops a name at once even while the file is held open, as the
  // package still is by `opened`: on Windows the folder could otherwise not go.
  removeTree(work);
}

}  // namespace sorvia::fuzz

