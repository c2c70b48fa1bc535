/*
 * Builds and changes drafts made of pages of photo ids, one optional name per page and a bin, each
 * held behind a shared pointer to constant data. An edit copies the parts it changes, passes the
 * rest on as they are, and hands all three to edited(), which makes the new draft with the edit
 * counter one higher. create() and _with() also clean the names and drop bin repeats. On the file
 * side, toFileBytes() hashes the members that hashedMembers() lists and adds the digest;
 * tryParse() recomputes it before building a draft through create().
 */
#include "core/arrange/finish_draft.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <unordered_set>

#include "core/util/hash.h"
#include "core/util/json.h"
#include "core/util/text.h"

namespace sorvia {
namespace {

using PhotoIds = FinishDraft::PhotoIds;
using Page = FinishDraft::Page;
using Pages = FinishDraft::Pages;
using Names = FinishDraft::Names;

// Counted in UTF-16 units, so a character outside the Basic Multilingual Plane uses two of the 40.
constexpr std::size_t kPageNameUnits = 40;

// Valid indexes run from 0 to size - 1, so nothing is in range of an empty list. The sign is
// tested before the cast to unsigned.
bool inRange(std::int64_t index, std::size_t size) {
  return index >= 0 && static_cast<std::uint64_t>(index) < size;
}

bool contains(const PhotoIds& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Keeps first occurrences in their order: [b, a, b] becomes [b, a]. The set takes its own copy of
// the id, so moving the id into the result afterwards leaves the set intact.
PhotoIds withoutRepeats(PhotoIds ids) {
  std::unordered_set<std::string> seen;
  PhotoIds out;
  out.reserve(ids.size());
  for (auto& id : ids) {
    if (seen.insert(id).second) out.push_back(std::move(id));
  }
  return out;
}

Page makePage(PhotoIds ids) { return std::make_shared<const PhotoIds>(std::move(ids)); }

// The pages without any occurrence of the dropped ids; pages that hold none stay shared.
std::shared_ptr<const Pages> pagesWithout(const Pages& pages, const std::function<bool(const std::string&)>& dropped) {
  // This copies the page pointers, not the ids. A page that loses ids gets a newly built list,
  // because the old one may still belong to other drafts. A page that loses all its ids stays as
  // an empty page, which keeps page indexes and names aligned.
  auto out = std::make_shared<Pages>(pages);
  for (auto& page : *out) {
    if (std::none_of(page->begin(), page->end(), dropped)) continue;
    PhotoIds kept;
    for (const auto& id : *page) {
      if (!dropped(id)) kept.push_back(id);
    }
    page = makePage(std::move(kept));
  }
  return out;
}

std::shared_ptr<const Pages> makePages(std::vector<PhotoIds> pages) {
  Pages out;
  out.reserve(pages.size());
  for (auto& ids : pages) out.push_back(makePage(std::move(ids)));
  return std::make_shared<const Pages>(std::move(out));
}

// Returns exactly pageCount entries, which keeps names and pages the same length. With 3 pages and
// 1 given name, the result is that name, cleaned, and two empty entries; with 1 page and 3 names,
// the last two are dropped.
std::shared_ptr<const Names> cleanNames(const Names& given, std::size_t pageCount) {
  Names names(pageCount);
  for (std::size_t i = 0; i < pageCount && i < given.size(); ++i) {
    if (given[i]) names[i] = FinishDraft::cleanPageName(*given[i]);
  }
  return std::make_shared<const Names>(std::move(names));
}

// U+FEFF is tested separately because Unicode does not give it the White_Space property.
bool isWhiteSpace(UChar32 c) { return c == 0xFEFF || u_isUWhiteSpace(c); }

// The members of the file form that draft_sha256 covers, in file order.
Json hashedMembers(const FinishDraft& d) {
  Json j = Json::object();
  j["schema_version"] = 1;
  j["project_id"] = d.projectId();
  j["submission_id"] = d.submissionId();
  j["package_id"] = d.packageId();
  j["revision"] = d.revision();
  j["manifest_sha256"] = d.manifestSha256();
  j["submission_sha256"] = d.submissionSha256();
  j["edits"] = d.edits();
  j["updated_at"] = d.updatedAt() ? Json(formatIsoMillis(*d.updatedAt())) : Json(nullptr);
  Json pages = Json::array();
  for (const auto& page : d.pages()) pages.push_back(Json(*page));
  j["pages"] = std::move(pages);
  const auto& names = d.names();
  // Page names are written only when at least one page has one, and the bin only when it holds
  // something. Since the digest covers these members, changing either condition changes the hash
  // of drafts without names or bin.
  if (std::any_of(names.begin(), names.end(), [](const auto& n) { return n.has_value(); })) {
    Json list = Json::array();
    for (const auto& n : names) list.push_back(n ? Json(*n) : Json(nullptr));
    j["page_names"] = std::move(list);
  }
  if (!d.bin().empty()) j["bin"] = Json(d.bin());
  return j;
}

// An empty array passes, so empty pages and an empty bin are accepted.
bool isTextArray(const Json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& e) { return e.is_string(); });
}

bool isNonEmptyText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

}  // namespace

// Takes the parts as they are, without cleaning or checks. Callers must pass as many names as
// pages, since the edits use one index for both lists.
FinishDraft::FinishDraft(Token, DraftIdentity identity, std::shared_ptr<const Pages> pages,
                         std::shared_ptr<const Names> names, std::shared_ptr<const PhotoIds> bin,
                         std::int64_t edits, std::optional<Timestamp> updatedAt)
    : identity_(std::move(identity)),
      pages_(std::move(pages)),
      names_(std::move(names)),
      bin_(std::move(bin)),
      edits_(edits),
      updatedAt_(updatedAt) {}

FinishDraftPtr FinishDraft::create(DraftIdentity identity, std::vector<PhotoIds> pages, Extras extras) {
  // Read before the pages are moved: the arguments below may be evaluated in any order, so
  // pages.size() among them could already be 0.
  const std::size_t count = pages.size();
  return std::make_shared<const FinishDraft>(
      Token{}, std::move(identity), makePages(std::move(pages)), cleanNames(extras.names, count),
      std::make_shared<const PhotoIds>(withoutRepeats(std::move(extras.bin))), extras.edits,
      extras.updatedAt);
}

// Goes through the text one code point at a time and writes a blank only when a visible character
// follows. For "  A \t B " the leading blanks are skipped because the output is empty, the run
// after A becomes one blank when B arrives, and the last blank is never written, which gives "A
// B".
std::optional<std::string> FinishDraft::cleanPageName(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  const std::string_view text = *name;
  std::string out;
  bool pendingBlank = false;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT sets c negative for an ill-formed sequence. Such bytes do not count as white space
    // and are copied unchanged.
    if (c >= 0 && isWhiteSpace(c)) {
      pendingBlank = !out.empty();
      continue;
    }
    if (pendingBlank) out.push_back(' ');
    pendingBlank = false;
    out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  if (out.empty()) return std::nullopt;
  // The cut comes after trimming, so a cut name may end in a blank.
  return cutUtf16(out, kPageNameUnits);
}

// The common end of the edits that change something. The save time is carried over, so an edited
// draft keeps the time of the earlier stamp until withUpdatedAt() sets a new one.
FinishDraftPtr FinishDraft::edited(std::shared_ptr<const Pages> pages, std::shared_ptr<const Names> names,
                                   std::shared_ptr<const PhotoIds> bin) const {
  return std::make_shared<const FinishDraft>(Token{}, identity_, std::move(pages), std::move(names),
                                             std::move(bin), edits_ + 1, updatedAt_);
}

FinishDraftPtr FinishDraft::withUpdatedAt(Timestamp time) const {
  return std::make_shared<const FinishDraft>(Token{}, identity_, pages_, names_, bin_, edits_, time);
}

// Answers for indexes without a page too: index 4 gives "Page 5" even when the draft has two
// pages.
std::string FinishDraft::titleOf(std::int64_t index) const {
  if (inRange(index, names_->size()) && (*names_)[static_cast<std::size_t>(index)]) {
    return *(*names_)[static_cast<std::size_t>(index)];
  }
  return "Page " + std::to_string(index + 1);
}

bool FinishDraft::isBinned(std::string_view photoId) const { return contains(*bin_, photoId); }

// Gives the first page in page order that holds the photo. The bin is not searched, so a photo
// that is only there gives no index.
std::optional<std::int64_t> FinishDraft::pageOf(std::string_view photoId) const {
  for (std::size_t i = 0; i < pages_->size(); ++i) {
    if (contains(*(*pages_)[i], photoId)) return static_cast<std::int64_t>(i);
  }
  return std::nullopt;
}

FinishDraftPtr FinishDraft::addPage() const {
  auto pages = std::make_shared<Pages>(*pages_);
  pages->push_back(makePage({}));
  auto names = std::make_shared<Names>(*names_);
  // The empty name goes in together with the page; without it the two lists would differ in length
  // and later edits would index past the names.
  names->emplace_back();
  return edited(std::move(pages), std::move(names), bin_);
}

// Photos of the deleted page do not go to the bin. Those on no other page are simply unassigned
// afterwards.
FinishDraftPtr FinishDraft::deletePage(std::int64_t index) const {
  if (!inRange(index, pages_->size())) return same();
  auto pages = std::make_shared<Pages>(*pages_);
  auto names = std::make_shared<Names>(*names_);
  pages->erase(pages->begin() + index);
  names->erase(names->begin() + index);
  return edited(std::move(pages), std::move(names), bin_);
}

FinishDraftPtr FinishDraft::renamePage(std::int64_t index, std::optional<std::string_view> name) const {
  if (!inRange(index, pages_->size())) return same();
  auto cleaned = cleanPageName(name);
  // The comparison uses the cleaned name, so renaming "A" to " A " is no change. A blank name
  // cleans to nothing and removes the present name.
  if (cleaned == (*names_)[static_cast<std::size_t>(index)]) return same();
  auto names = std::make_shared<Names>(*names_);
  (*names)[static_cast<std::size_t>(index)] = std::move(cleaned);
  return edited(pages_, std::move(names), bin_);
}

// The target index is the page's place in the finished order, because the page is taken out before
// it is put back. Moving 0 to 2 in A, B, C leaves B, C and then inserts at 2, giving B, C, A. The
// name makes the same two steps, so it stays with its page.
FinishDraftPtr FinishDraft::movePage(std::int64_t from, std::int64_t to) const {
  if (!inRange(from, pages_->size()) || !inRange(to, pages_->size()) || from == to) return same();
  auto pages = std::make_shared<Pages>(*pages_);
  auto names = std::make_shared<Names>(*names_);
  Page page = (*pages)[static_cast<std::size_t>(from)];
  auto name = (*names)[static_cast<std::size_t>(from)];
  pages->erase(pages->begin() + from);
  names->erase(names->begin() + from);
  pages->insert(pages->begin() + to, std::move(page));
  names->insert(names->begin() + to, std::move(name));
  return edited(std::move(pages), std::move(names), bin_);
}

// Puts the photo on one page, taking it off the others and out of the bin. An id is not checked
// against the selection, and a valid page index always yields a new draft, even when the photo
// lands where it was.
FinishDraftPtr FinishDraft::assign(std::string_view photoId, std::int64_t pageIndex,
                                   std::optional<std::int64_t> position) const {
  if (!inRange(pageIndex, pages_->size())) return same();
  auto pages = std::make_shared<Pages>(*pages_);
  const auto target = static_cast<std::size_t>(pageIndex);
  PhotoIds targetIds;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    const PhotoIds& ids = *(*pages)[i];
    auto found = std::find(ids.begin(), ids.end(), photoId);
    if (i == target) {
      // The target page is only collected here and rebuilt after the loop, once the insert
      // position can be worked out.
      targetIds = ids;
      if (found != ids.end()) targetIds.erase(targetIds.begin() + (found - ids.begin()));
    } else if (found != ids.end()) {
      PhotoIds copy = ids;
      copy.erase(copy.begin() + (found - ids.begin()));
      (*pages)[i] = makePage(std::move(copy));
    }
  }
  const auto length = static_cast<std::int64_t>(targetIds.size());
  // The position counts after the photo has left the page: placing a at 1 in [a, b, c] works on
  // [b, c] and gives [b, a, c]. Without a position the photo goes last; negative values become 0
  // and values that are too large become the end.
  const std::int64_t at = std::clamp<std::int64_t>(position.value_or(length), 0, length);
  targetIds.insert(targetIds.begin() + at, std::string(photoId));
  (*pages)[target] = makePage(std::move(targetIds));

  std::shared_ptr<const PhotoIds> bin = bin_;
  if (isBinned(photoId)) {
    PhotoIds kept;
    for (const auto& id : *bin_) {
      if (id != photoId) kept.push_back(id);
    }
    bin = std::make_shared<const PhotoIds>(std::move(kept));
  }
  return edited(std::move(pages), names_, std::move(bin));
}

FinishDraftPtr FinishDraft::binPhotos(const PhotoIds& photoIds) const {
  std::unordered_set<std::string> collected;
  PhotoIds added;
  for (const auto& id : photoIds) {
    // Ids already in the bin and repeats in the request are passed over. With x in the bin, a
    // request for [a, x, a] adds only a, and the bin becomes [x, a].
    if (!isBinned(id) && collected.insert(id).second) added.push_back(id);
  }
  if (added.empty()) return same();
  auto pages = pagesWithout(*pages_, [&](const std::string& id) { return collected.count(id) > 0; });
  PhotoIds bin = *bin_;
  bin.insert(bin.end(), added.begin(), added.end());
  return edited(std::move(pages), names_, std::make_shared<const PhotoIds>(std::move(bin)));
}

FinishDraftPtr FinishDraft::unassign(std::string_view photoId) const {
  return edited(pagesWithout(*pages_, [&](const std::string& id) { return id == photoId; }), names_, bin_);
}

// Only takes photos out of the bin and puts them on no page, so they are unassigned until assign()
// or autoFill() places them.
FinishDraftPtr FinishDraft::restore(const PhotoIds& photoIds) const {
  const std::unordered_set<std::string> given(photoIds.begin(), photoIds.end());
  PhotoIds kept;
  for (const auto& id : *bin_) {
    if (!given.count(id)) kept.push_back(id);
  }
  // Ids are only ever left out of kept, so equal sizes mean that none of the given photos was in
  // the bin.
  if (kept.size() == bin_->size()) return same();
  return edited(pages_, names_, std::make_shared<const PhotoIds>(std::move(kept)));
}

// Replaces all pages: 7 ids at 3 per page give pages of 3, 3 and 1, and an empty list gives a
// draft without pages. Photos of the old pages that are not in orderedIds become unassigned.
FinishDraftPtr FinishDraft::autoFill(const PhotoIds& orderedIds, std::int64_t idsPerPage) const {
  if (idsPerPage < 1) throw std::invalid_argument("idsPerPage must be at least 1");
  const auto per = static_cast<std::size_t>(idsPerPage);
  auto pages = std::make_shared<Pages>();
  for (std::size_t start = 0; start < orderedIds.size(); start += per) {
    const std::size_t end = std::min(orderedIds.size(), start + per);
    pages->push_back(makePage(PhotoIds(orderedIds.begin() + static_cast<std::ptrdiff_t>(start),
                                       orderedIds.begin() + static_cast<std::ptrdiff_t>(end))));
  }
  // One empty entry per new page; the old names belonged to the pages that were replaced. The size
  // must be read before pages is moved into edited().
  auto names = std::make_shared<const Names>(pages->size());
  const std::unordered_set<std::string> placed(orderedIds.begin(), orderedIds.end());
  PhotoIds bin;
  for (const auto& id : *bin_) {
    if (!placed.count(id)) bin.push_back(id);
  }
  return edited(std::move(pages), std::move(names), std::make_shared<const PhotoIds>(std::move(bin)));
}

// Shares the other draft's pages, names and bin, but keeps this draft's identity and save time.
// The counter continues from this draft, so it rises even when the contents come from an earlier
// one.
FinishDraftPtr FinishDraft::withContentsOf(const FinishDraft& other) const {
  return edited(other.pages_, other.names_, other.bin_);
}

std::vector<PhotoIds> FinishDraft::_copy() const {
  std::vector<PhotoIds> out;
  out.reserve(pages_->size());
  for (const auto& page : *pages_) out.push_back(*page);
  return out;
}

FinishDraftPtr FinishDraft::_with(std::vector<PhotoIds> pages, std::optional<PhotoIds> bin,
                                  std::optional<Names> names) const {
  // Taken before the move below, as in create(). Names kept from this draft are matched by index,
  // so a caller that reorders or removes pages must pass names in the new order.
  const std::size_t count = pages.size();
  return edited(makePages(std::move(pages)), cleanNames(names ? *names : *names_, count),
                bin ? std::make_shared<const PhotoIds>(withoutRepeats(std::move(*bin))) : bin_);
}

bool FinishDraft::operator==(const FinishDraft& other) const {
  if (!(identity_ == other.identity_) || edits_ != other.edits_ || updatedAt_ != other.updatedAt_ ||
      *names_ != *other.names_ || *bin_ != *other.bin_ || pages_->size() != other.pages_->size()) {
    return false;
  }
  // Compares the ids rather than the page pointers, because equal pages of two drafts, such as a
  // saved and a reloaded one, may be separate objects.
  for (std::size_t i = 0; i < pages_->size(); ++i) {
    if (*(*pages_)[i] != *(*other.pages_)[i]) return false;
  }
  return true;
}

std::string FinishDraft::toFileBytes() const {
  Json j = hashedMembers(*this);
  // The hash covers the compact form without draft_sha256, while the file is written in the
  // indented form. tryParse() makes the compact form again, so spacing between members does not
  // affect the check.
  const std::string hash = sha256Hex(toCompactJson(j));
  j["draft_sha256"] = hash;
  return toPrettyJson(j, false);
}

FinishDraftPtr FinishDraft::tryParse(std::string_view bytes) {
  static const std::vector<std::string_view> kKeys = {
      "schema_version", "project_id", "submission_id", "package_id", "revision",
      "manifest_sha256", "submission_sha256", "edits", "updated_at", "pages",
      "page_names", "bin", "draft_sha256"};
  static const std::vector<std::string_view> kRequired = {
      "schema_version", "project_id", "submission_id", "package_id", "revision", "manifest_sha256",
      "submission_sha256", "edits", "updated_at", "pages", "draft_sha256"};
  Json j;
  try {
    j = parseJsonStrict(bytes);
  } catch (const JsonParseError&) {
    return nullptr;
  }
  if (!j.is_object()) return nullptr;
  // An unknown member fails the file instead of being silently lost at the next save.
  for (const auto& item : j.items()) {
    if (std::find(kKeys.begin(), kKeys.end(), item.key()) == kKeys.end()) return nullptr;
  }
  // The lookups by key further down rely on these members being present. page_names and bin are
  // optional and are looked up with findMember().
  for (auto key : kRequired) {
    if (!findMember(j, key)) return nullptr;
  }
  if (!(j["schema_version"].is_number_integer() && j["schema_version"].get<std::int64_t>() == 1)) return nullptr;

  const Json& declared = j["draft_sha256"];
  if (!declared.is_string()) return nullptr;
  // The digest cannot cover itself, so it is left out of the body, as in toFileBytes().
  Json body = Json::object();
  for (const auto& item : j.items()) {
    if (item.key() != "draft_sha256") body[item.key()] = item.value();
  }
  if (sha256Hex(toCompactJson(body)) != declared.get_ref<const std::string&>()) return nullptr;

  // The types are checked before the values are taken out below, since asking for the wrong type
  // would throw.
  if (!j["revision"].is_number_integer() || !j["edits"].is_number_integer()) return nullptr;
  const Json& pagesJson = j["pages"];
  if (!pagesJson.is_array() || !std::all_of(pagesJson.begin(), pagesJson.end(), isTextArray)) return nullptr;
  const Json* namesJson = findMember(j, "page_names");
  if (namesJson && !namesJson->is_null()) {
    // The counts must match exactly. Otherwise create() would pad or cut the names to fit, and a
    // faulty file would pass as a valid draft.
    if (!namesJson->is_array() || namesJson->size() != pagesJson.size()) return nullptr;
    for (const auto& n : *namesJson) {
      if (!n.is_string() && !n.is_null()) return nullptr;
    }
  }
  const Json* binJson = findMember(j, "bin");
  if (binJson && !binJson->is_null() && !isTextArray(*binJson)) return nullptr;
  for (auto key : {"project_id", "submission_id", "package_id", "manifest_sha256", "submission_sha256"}) {
    if (!isNonEmptyText(j[key])) return nullptr;
  }

  DraftIdentity identity{j["project_id"].get<std::string>(), j["submission_id"].get<std::string>(),
                         j["package_id"].get<std::string>(), j["revision"].get<std::int64_t>(),
                         j["manifest_sha256"].get<std::string>(), j["submission_sha256"].get<std::string>()};
  std::vector<PhotoIds> pages;
  pages.reserve(pagesJson.size());
  for (const auto& page : pagesJson) pages.push_back(page.get<PhotoIds>());
  Extras extras;
  extras.edits = j["edits"].get<std::int64_t>();
  if (binJson && binJson->is_array()) extras.bin = binJson->get<PhotoIds>();
  if (namesJson && namesJson->is_array()) {
    for (const auto& n : *namesJson) {
      extras.names.push_back(n.is_string() ? std::optional<std::string>(n.get<std::string>()) : std::nullopt);
    }
  }
  // A value that is not text, such as the null written for an unstamped draft, leaves the time
  // unset and does not fail the file.
  if (j["updated_at"].is_string()) extras.updatedAt = parseIsoLenient(j["updated_at"].get<std::string>());
  return create(std::move(identity), std::move(pages), std::move(extras));
}

}  // namespace sorvia
