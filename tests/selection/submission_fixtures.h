/*
 * Builds two selection documents in memory as test input: one computed in a loop, its page layout
 * depending on the submission mode, and one written out as fixed literals. Each call returns a new
 * document by value, so a test can alter its own copy freely. Nothing here validates or serialises
 * the result.
 */
#pragma once
// Valid selection documents shared by the selection tests.

#include <string>

#include "core/selection/selection_submission.h"

namespace sorvia::test {

// The number is not padded, so only 0 to 9 give sixteen digits: 7 becomes p_0000000000000007,
// while 10 would give seventeen.
inline std::string samplePhotoId(int n) { return "p_" + std::string(15, '0') + std::to_string(n); }

// Seven photos p_..1 to p_..7 named IMG_<n>.jpg (the first one "x.jpg"), the fourth
// rejected; in complete_it_myself two pages of three photos, p1 to p3 and p5 to p7.
inline SelectionSubmissionV2 sampleSubmission(SubmissionMode mode) {
  using namespace std::chrono;
  SelectionSubmissionV2 doc;
  doc.submissionId = "sub_" + std::string(32, '5');
  doc.projectId = "prj_" + std::string(32, 'a');
  doc.packageId = "pkg_" + std::string(32, 'b');
  doc.revision = 1;
  doc.manifestSha256 = std::string(64, 'c');
  doc.submissionMode = mode;
  doc.submittedAt = sys_days{2025y / March / 9} + 13h + 5min + 7s;
  const bool withPages = mode == SubmissionMode::completeItMyself;
  for (int n = 1; n <= 7; ++n) {
    SubmissionPhotoV2 p;
    p.photoId = samplePhotoId(n);
    p.originalFilename = n == 1 ? "x.jpg" : "IMG_" + std::to_string(n) + ".jpg";
    p.classification = n == 4 ? "rejected" : "selected";
    if (n == 1) p.caption = "Our day";
    p.highlight = n == 2;
    p.creation = n == 6;
    // Photo 4 is rejected and so gets no page. For photo 6 this gives page 2, page id 20 and
    // position 6 - 4 = 2.
    if (withPages && n != 4) {
      const int page = n < 4 ? 1 : 2;
      p.pageId = page * 10;
      p.pageNumber = page;
      p.position = n < 4 ? n : n - 4;
    }
    doc.photos.push_back(p);
  }
  if (withPages) {
    // These lists repeat the ids, numbers and order set on the photos above, so both must change
    // together.
    doc.pages.push_back({10, 1, {samplePhotoId(1), samplePhotoId(2), samplePhotoId(3)}});
    doc.pages.push_back({20, 2, {samplePhotoId(5), samplePhotoId(6), samplePhotoId(7)}});
  }
  return doc;
}

// The model behind the golden bytes pinned in selection_submission_test.cpp.
inline SelectionSubmissionV2 goldenSubmission() {
  using namespace std::chrono;
  SelectionSubmissionV2 doc;
  doc.submissionId = "sub_0123456789abcdef0123456789abcdef";
  doc.projectId = "prj_00112233445566778899aabbccddeeff";
  doc.packageId = "pkg_ffeeddccbbaa99887766554433221100";
  doc.revision = 3;
  doc.manifestSha256 = "5d41402abc4b2a76b9719d911017c5925d41402abc4b2a76b9719d911017c592";
  doc.submissionMode = SubmissionMode::completeItMyself;
  doc.submittedAt = sys_days{2025y / March / 9} + 13h + 5min + 7s;
  // Values fill the members in declaration order. A \x escape takes in every hex digit after it,
  // so a letter from a to f placed straight behind one would be swallowed.
  doc.photos = {
      {"p_0000000000000001", "IMG_0001.JPG", "Unser Tag \xC3\xA9 \"eins\"", "selected", true, false, 1, 1, 1},
      {"p_0000000000000002", "Strand/\xC3\x98 \xF0\x9F\x98\x80.jpg", std::nullopt, "rejected", false, false,
       std::nullopt, std::nullopt, std::nullopt},
      {"p_0000000000000003", "DSC 3.jpg", std::nullopt, "selected", false, true, 1, 1, 2},
  };
  doc.pages = {{1, 1, {"p_0000000000000001", "p_0000000000000003"}}};
  return doc;
}

}  // namespace sorvia::test
