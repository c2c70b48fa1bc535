/*
 * Builds a complete answer document for a package from a seed. Photos are sorted by id, a parallel
 * list of choices is filled (everything, or a random selection), the selected photos are dealt
 * onto pages when the mode asks for them, and the result is written as canonical JSON. One random
 * generator runs through all these steps, so adding, removing or moving a draw changes what a
 * given seed produces. The integrity hash is taken last, over the document without its integrity
 * member.
 */
#include "tools/customer/selection_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace customer {
namespace {

// nlohmann::json keeps members in a std::map: its compact dump sorts keys by UTF-8 bytes,
// which is the canonical order, and writes integers, strings and escapes canonically.
using CanonicalJson = nlohmann::json;

// High half of the byte first: 0xAF gives "af". The bytes must be unsigned, or the shift would
// give a negative index for values from 0x80.
std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

std::string sha256Of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return hex(digest, size);
}

// Drawn from OpenSSL and not from the seed, so two answers with the same seed still differ in id
// and therefore in hash. The result is "sub_" and 32 hex digits.
std::string newSubmissionId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random bytes");
  return "sub_" + hex(bytes, sizeof bytes);
}

std::string nowUtcSeconds() {
  // The calendar of std::chrono, which has no thread-safety question as gmtime has.
  using namespace std::chrono;
  // Rounding down to the second and then to the day leaves a remainder below 24 hours, which
  // hh_mm_ss splits into its fields.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

struct Limits {
  std::int64_t lowest = 3;
  std::int64_t highest = 15;
  std::int64_t highlights = 2;
  std::int64_t creations = 2;
};

// The sheet limits are taken as a pair: a minimum of 5 without a maximum, or with a maximum of 4,
// leaves 3..15 in force. The mark limits fall back one by one.
Limits limitsOf(const CustomerPackage& p) {
  Limits l;
  if (p.sheetMin && p.sheetMax && *p.sheetMax >= *p.sheetMin) {
    l.lowest = *p.sheetMin;
    l.highest = *p.sheetMax;
  }
  l.highlights = p.highlightMax.value_or(2);
  l.creations = p.creationMax.value_or(2);
  return l;
}

// Page sizes for exactly n photos, as few pages as the largest size allows.
std::vector<std::int64_t> evenPages(std::int64_t n, const Limits& l) {
  // Rounded up: 32 photos at 3..15 give fewest = 46 / 15 = 3 and most = 32 / 3 = 10. With 16
  // photos at 10..15, fewest is 2 but most is 1, so no split exists. Zero photos must be refused
  // here, as the division by fewest below would fail.
  const std::int64_t fewest = (n + l.highest - 1) / l.highest;
  const std::int64_t most = n / l.lowest;
  if (n == 0 || fewest > most) {
    throw std::runtime_error(std::to_string(n) + " photos cannot fill pages of " + std::to_string(l.lowest) + ".." +
                             std::to_string(l.highest));
  }
  // The remainder goes to the first pages, one photo each: 32 on 3 pages gives 11, 11, 10.
  std::vector<std::int64_t> sizes(fewest, n / fewest);
  for (std::int64_t i = 0; i < n % fewest; ++i) ++sizes[i];
  return sizes;
}

// Random page sizes that fit into at most n photos.
std::vector<std::int64_t> randomPages(std::int64_t n, const Limits& l, std::mt19937_64& rng) {
  if (n < l.lowest) throw std::runtime_error(std::to_string(n) + " photos cannot fill a page");
  // An upper target only. With 10 photos at 3..15 up to 3 pages are wanted, but a first page of 8
  // leaves 2, too few for another, and the loop ends with one page. Photos left over are rejected
  // by the caller.
  const std::int64_t wanted = std::uniform_int_distribution<std::int64_t>(1, std::max<std::int64_t>(1, n / l.lowest))(rng);
  std::vector<std::int64_t> sizes;
  std::int64_t left = n;
  while (static_cast<std::int64_t>(sizes.size()) < wanted && left >= l.lowest) {
    const std::int64_t size =
        std::uniform_int_distribution<std::int64_t>(l.lowest, std::min(l.highest, left))(rng);
    sizes.push_back(size);
    left -= size;
  }
  return sizes;
}

// The defaults are the answer for "all": selected and unmarked. The page fields stay empty for a
// rejected photo and in the mode without pages.
struct Choice {
  bool selected = true;
  bool highlight = false;
  bool creation = false;
  std::optional<std::string> caption;
  std::optional<std::int64_t> pageId, pageNumber, position;
};

// Captions that exercise the JSON writer: quotes, a backslash, a slash and UTF-8 sequences of
// several bytes. One literal is split because a hex escape would otherwise swallow the letter e
// after it.
const char* const kCaptions[] = {"Our favourite", ("Gro\xC3\x9F" "e Freude \xE2\x9C\x93"), "\"the\" kiss", "Caf\xC3\xA9 \xF0\x9F\x8E\x89",
                                 "back\\slash / slash"};

}  // namespace

Answer writeSelectionDocument(const CustomerPackage& package, const AnswerOptions& options) {
  const bool withPages = options.mode == AnswerMode::completeItMyself;
  const Limits limits = limitsOf(package);
  std::mt19937_64 rng(options.seed);
  auto chance = [&](double p) { return std::bernoulli_distribution(p)(rng); };

  std::vector<const CustomerPhoto*> photos;
  for (const CustomerPhoto& p : package.photos) photos.push_back(&p);
  // Sorting first makes the result for a seed independent of the package's photo order. From here
  // on, one index means the same photo in photos and choices.
  std::sort(photos.begin(), photos.end(),
            [](const CustomerPhoto* a, const CustomerPhoto* b) { return a->photoId < b->photoId; });
  const auto total = static_cast<std::int64_t>(photos.size());
  std::vector<Choice> choices(photos.size());

  std::vector<std::int64_t> pageSizes;
  if (options.choice == AnswerChoice::random) {
    std::vector<std::size_t> order(photos.size());
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    std::size_t selected = 0;
    if (withPages) {
      pageSizes = randomPages(total, limits, rng);
      // The number selected equals the sum of the page sizes, so the dealing loop below uses each
      // selected photo once and does not run past onPages.
      selected = static_cast<std::size_t>(std::accumulate(pageSizes.begin(), pageSizes.end(), std::int64_t{0}));
    } else {
      selected = std::uniform_int_distribution<std::size_t>(0, photos.size())(rng);
    }
    // The first entries of the shuffled order are selected, the others rejected. Captions are
    // drawn afterwards for each photo, rejected ones included.
    for (std::size_t i = 0; i < order.size(); ++i) choices[order[i]].selected = i < selected;
    for (Choice& c : choices) {
      if (chance(0.3)) c.caption = kCaptions[std::uniform_int_distribution<std::size_t>(0, std::size(kCaptions) - 1)(rng)];
    }
  } else if (withPages) {
    pageSizes = evenPages(total, limits);
  }

  // Lay the selected photos out in a random order; marks stay within each page's limits.
  std::vector<std::size_t> onPages;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].selected) onPages.push_back(i);
  }
  if (withPages) std::shuffle(onPages.begin(), onPages.end(), rng);
  CanonicalJson pages = CanonicalJson::array();
  std::size_t next = 0;
  for (std::size_t page = 0; page < pageSizes.size(); ++page) {
    // Ids run 10, 20, 30 while numbers run 1, 2, 3, so a reader that mixes up the two is noticed.
    const std::int64_t pageId = static_cast<std::int64_t>(page + 1) * 10;
    const std::int64_t pageNumber = static_cast<std::int64_t>(page + 1);
    std::int64_t highlights = 0;
    std::int64_t creations = 0;
    CanonicalJson ids = CanonicalJson::array();
    for (std::int64_t position = 1; position <= pageSizes[page]; ++position) {
      const std::size_t index = onPages[next++];
      Choice& c = choices[index];
      c.pageId = pageId;
      c.pageNumber = pageNumber;
      c.position = position;
      if (options.choice == AnswerChoice::random) {
        // At most one mark per photo, highlight tried first. Once a limit is reached its chance is
        // no longer drawn, so the limits also affect later random values.
        if (highlights < limits.highlights && chance(0.25)) {
          c.highlight = true;
          ++highlights;
        } else if (creations < limits.creations && chance(0.2)) {
          c.creation = true;
          ++creations;
        }
      }
      ids.push_back(photos[index]->photoId);
    }
    pages.push_back({{"page_id", pageId}, {"page_number", pageNumber}, {"photo_ids", ids}});
  }
  // There is no page to count marks on here. A selected photo is a highlight with 20% and a
  // creation with 15% of the remaining 80%, which is 12%.
  if (!withPages && options.choice == AnswerChoice::random) {
    for (Choice& c : choices) {
      if (!c.selected) continue;
      if (chance(0.2)) {
        c.highlight = true;
      } else if (chance(0.15)) {
        c.creation = true;
      }
    }
  }

  CanonicalJson list = CanonicalJson::array();
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Choice& c = choices[i];
    CanonicalJson p = {{"photo_id", photos[i]->photoId},
                       {"original_filename", photos[i]->originalFilename},
                       {"classification", c.selected ? "selected" : "rejected"},
                       {"highlight", c.highlight},
                       {"creation", c.creation}};
    if (c.caption) p["caption"] = *c.caption;
    // With pages, a rejected photo still has the three members, as null; without pages they are
    // absent. A missing caption is left out altogether.
    if (withPages) {
      auto orNull = [](const std::optional<std::int64_t>& v) { return v ? CanonicalJson(*v) : CanonicalJson(nullptr); };
      p["page_id"] = orNull(c.pageId);
      p["page_number"] = orNull(c.pageNumber);
      p["position"] = orNull(c.position);
    }
    list.push_back(std::move(p));
  }

  Answer answer;
  answer.submissionId = newSubmissionId();
  answer.selected = onPages.size();
  answer.pages = pageSizes.size();
  CanonicalJson doc = {{"schema_version", 2},
                       {"submission_id", answer.submissionId},
                       {"project_id", package.projectId},
                       {"package_id", package.packageId},
                       {"revision", package.revision},
                       {"manifest_sha256", sha256Of(package.readEntry("manifest.json"))},
                       {"submission_mode", withPages ? "complete_it_myself" : "photographer_finish"},
                       {"submitted_at", nowUtcSeconds()},
                       {"photo_count", total},
                       {"photos", list}};
  if (withPages) doc["pages"] = pages;
  // The hash covers the compact text before integrity is added, and not the closing line feed. To
  // check it, a reader removes integrity and writes the rest canonically again. A string that is
  // not valid UTF-8 makes dump throw.
  const std::string hash = sha256Of(doc.dump());
  doc["integrity"] = {{"algorithm", "sha-256"}, {"canonicalization", "tervane-jcs-1"}, {"content_hash", hash}};
  answer.fileBytes = doc.dump() + "\n";
  return answer;
}

}  // namespace customer
