// The whole relay road over loopback HTTP: a package is built, its mailbox opened, the
// customer's side posts an answer, the photographer collects and imports it, publishes a
// correction round, the customer reads it back and answers it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "core/account/http_sorvia_api.h"
#include "core/package/crypto/access_code.h"
#include "core/package/issued_packages.h"
#include "core/package/package.h"
#include "core/relay/selection_relay.h"
#include "core/review/review_round_store.h"
#include "core/selection/import_store.h"
#include "core/util/files.h"
#include "tests/account/account_test_support.h"
#include "tests/package/package_fixture.h"
#include "tests/support/built_program.h"

namespace sorvia {
namespace {

// sorvia-customer from the build folder, with arguments given one by one.
test::ProgramRun runCustomer(const std::vector<std::string>& args) {
  return test::runBuiltProgram("sorvia-customer", args);
}

// The customer's answer to the package: what the customer's application would write.
SelectionSubmissionV2 customerAnswer(const IssuedPackageRecord& issued, std::size_t selectedCount) {
  // Copies the ids, revision and manifest hash from the issued record, which ties the answer to
  // that package. The first selectedCount photos are selected and the others rejected: with three
  // photos and a count of 2 that gives selected, selected, rejected. The first photo is also
  // highlighted and captioned, so callers pass at least 1. Each call draws a new submission id.
  SelectionSubmissionV2::CreateArgs args;
  args.submissionId = generateSubmissionId();
  args.projectId = issued.projectId;
  args.packageId = issued.packageId;
  args.revision = issued.revision;
  args.manifestSha256 = issued.manifestSha256;
  args.submittedAt = systemNow();
  for (std::size_t i = 0; i < issued.photos.size(); ++i) {
    SubmissionPhotoV2 photo;
    photo.photoId = issued.photos[i].photoId;
    photo.originalFilename = issued.photos[i].originalFilename;
    photo.classification = i < selectedCount ? "selected" : "rejected";
    photo.highlight = i == 0;
    if (i == 0) photo.caption = "For the cover";
    args.photos.push_back(std::move(photo));
  }
  return SelectionSubmissionV2::create(std::move(args));
}

// One long test, because each step works on what the one before left on the server or on disk.
// ASSERT is used where the following steps could not go on, EXPECT where they still can.
TEST(RelayEndToEnd, SelectionInCorrectionOutAndTheAnswerMatched) {
  test::DevServerProcess& server = test::devServer();
  server.reset();

  // The photographer's project and package.
  test::ProjectFixture fixture;
  fixture.addPhoto("ceremony/IMG_0101.jpg");
  fixture.addPhoto("ceremony/IMG_0102.jpg");
  fixture.addPhoto("party/IMG_0202.jpg");
  fixture.writeInventory();
  Project project;
  // Takes the fixture's id, so that the project, its directory and the package built from it all
  // belong together.
  project.projectId = fixture.projectId;
  // The ampersand and the blanks are there for the file name checked further down.
  project.projectName = "Beach & Garden 2025";
  project.sheetMin = 1;
  project.sheetMax = 8;
  // Written before the package is built, because the builder is given the project's id and the
  // root directory, not this object.
  writeFileReplacing(fixture.dir() / "local_project.json", toPrettyJson(project.toJson(), false));
  const PackageResult built = createPackageInIsolate(std::nullopt, {1, 8, 2, 2}, project.projectId, fixture.root(),
                                                     {server.signingUrl(), server.apiBaseUrl()});
  // The test stores no access code itself; reading one here relies on the package build having
  // saved it in the project directory.
  const std::string shownCode = formatAccessCode(*AccessCodeStore::forProjectDirectory(fixture.dir()).read());
  const IssuedPackageRecord issued = *IssuedPackageStore(fixture.dir()).read(built.info.packageId);

  // Signed in, the workspace opens the mailbox after the package was made.
  auto http = std::make_shared<HttpSorviaApi>(server.apiBaseUrl());
  const std::string email = test::uniqueEmail();
  test::createAccount(*http, email);
  test::TempDir accountDir;
  // Scheduled work runs only when runPending is called, so the test decides when it happens.
  auto scheduler = std::make_shared<ManualScheduler>();
  auto account = std::make_shared<AccountService>(http, std::make_shared<test::MemoryCredentialStore>(), accountDir.path(),
                                                  scheduler, "Studio PC");
  account->signIn(email, test::kPassword);
  scheduler->runPending();
  SelectionRelay relay(account, fixture.root());
  // Needs both the signed-in session and the access code saved by the package build, because the
  // mailbox's secret is derived from that code.
  relay.openMailbox(project);

  // The customer answers through the relay with nothing but the package and the code.
  test::TempDir customer;
  const SelectionSubmissionV2 answer = customerAnswer(issued, 2);
  // Kept to compare with what arrives: the relay has to deliver the file byte for byte.
  const std::string answerBytes = answer.toFileBytes();
  writeFileReplacing(customer / "selection.json", answerBytes);
  // The customer's program gets the server's address, the package, the code and the answer file,
  // but no account or token.
  const test::ProgramRun posted =
      runCustomer({"relay-post", server.apiBaseUrl(), built.path, shownCode, (customer / "selection.json").string()});
  ASSERT_EQ(posted.exitCode, 0) << posted.output;

  // A wrong code opens neither the package nor the mailbox.
  const test::ProgramRun wrongCode =
      runCustomer({"relay-post", server.apiBaseUrl(), built.path, "ZZZZ-ZZZZ-ZZZZ", (customer / "selection.json").string()});
  EXPECT_EQ(wrongCode.exitCode, 1) << wrongCode.output;

  // The photographer collects, imports and acknowledges it.
  const std::vector<InboxItem> items = relay.collect(project);
  // The single item also shows that the attempt with the wrong code left nothing behind.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].payload, answerBytes);
  const SelectionImportStore imports = SelectionImportStore::forProjectsRoot(fixture.root());
  const SelectionImportStoreResult imported = imports.import(items[0].payload, project.projectId, "relay_inbox.json");
  ASSERT_EQ(imported.status, SelectionImportStatus::imported) << imported.detail.value_or("");
  ASSERT_TRUE(imported.selection);
  EXPECT_TRUE(imported.selection->intact);
  // Acknowledged only after the import succeeded, because this takes the item out of the inbox.
  // Until then it could be collected again.
  account->acknowledgeInbox(project.projectId, items[0].id);
  EXPECT_TRUE(relay.collect(project).empty());

  // A correction round from the imported selection, stored and published.
  const SelectionSubmissionV2& selection = imported.selection->submission;
  const ReviewRoundStore rounds(fixture.dir());
  ReviewRoundFile::CreateArgs args;
  args.basedOnSubmissionId = selection.submissionId;
  args.createdAt = systemNow();
  args.manifestSha256 = selection.manifestSha256;
  args.note = "Page one is ready.";
  args.packageId = selection.packageId;
  args.projectId = selection.projectId;
  args.revision = selection.revision;
  // The store holds no rounds yet, so this gives 1, the number seen in the file names and output
  // below.
  args.round = rounds.nextRoundNumber();
  args.roundId = generateReviewRoundId();
  ReviewPage page{1, {}};
  for (const SubmissionPhotoV2& photo : selection.photos) {
    const bool selected = photo.classification == "selected";
    // Highlight and creation are passed on only for selected photos, while the caption goes along
    // either way. Rejected photos stay in the list but get no place on the page: here three
    // photos, two of them on page 1.
    args.photos.push_back({photo.photoId, selected, selected && photo.highlight, selected && photo.creation, photo.caption});
    if (selected) page.photoIds.push_back(photo.photoId);
  }
  args.pages = {page};
  const ReviewRoundFile round = ReviewRoundFile::create(args);
  // Stores the round locally under a name made from the project's name, where the run of blank,
  // ampersand and blank becomes one underscore.
  const ReviewRoundRecord record = rounds.send(round, project.projectName);
  EXPECT_EQ(record.fileName, "Beach_Garden_2025_correction_1.qver");
  // Serialises the round once more for the server. The comparisons below hold because toFileBytes
  // gives the same bytes each time.
  relay.publishReview(project, round.round(), round.toFileBytes());

  // The customer reads the round back, intact.
  const test::ProgramRun read =
      runCustomer({"relay-reviews", server.apiBaseUrl(), built.path, shownCode, (customer / "rounds").string()});
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_NE(read.output.find("reviews 1\n"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("round 1 intact photos 3 pages 1 "), std::string::npos) << read.output;
  // The customer's copy is compared both with the round in memory and with the file in the
  // photographer's store, so a change on either path would show.
  EXPECT_EQ(readFileBytes(customer / "rounds" / "round_1.qver"), round.toFileBytes());
  EXPECT_EQ(readFileBytes(customer / "rounds" / "round_1.qver"),
            readFileBytes(rounds.directory() / "Beach_Garden_2025_correction_1.qver"));

  // The customer's next selection answers the open round.
  const SelectionSubmissionV2 second = customerAnswer(issued, 3);
  writeFileReplacing(customer / "second.json", second.toFileBytes());
  const test::ProgramRun postedAgain =
      runCustomer({"relay-post", server.apiBaseUrl(), built.path, shownCode, (customer / "second.json").string()});
  ASSERT_EQ(postedAgain.exitCode, 0) << postedAgain.output;
  const std::vector<InboxItem> next = relay.collect(project);
  // One item and not two, since the first answer was acknowledged.
  ASSERT_EQ(next.size(), 1u);
  const SelectionImportStoreResult secondImport = imports.import(next[0].payload, project.projectId, "relay_inbox.json");
  ASSERT_EQ(secondImport.status, SelectionImportStatus::imported) << secondImport.detail.value_or("");
  const auto answered = rounds.matchAnswer(secondImport.selection->submission);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, ReviewRoundStatus::answered);
  EXPECT_EQ(answered->answeredSubmissionId, second.submissionId);

  // Withdrawn, the round is gone for the customer too.
  relay.withdrawReview(project, round.round());
  // Writes to a fresh directory, so the round saved earlier plays no part. An empty list is a
  // success with exit code 0, not an error.
  const test::ProgramRun afterWithdraw =
      runCustomer({"relay-reviews", server.apiBaseUrl(), built.path, shownCode, (customer / "rounds2").string()});
  ASSERT_EQ(afterWithdraw.exitCode, 0) << afterWithdraw.output;
  EXPECT_NE(afterWithdraw.output.find("reviews 0\n"), std::string::npos) << afterWithdraw.output;
}

}  // namespace
}  // namespace sorvia
