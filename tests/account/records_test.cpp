// The readers of reply members and the failure types' text forms, which the client tests
// then see through real replies.

#include <gtest/gtest.h>

#include "core/account/account_service.h"
#include "core/account/http_sorvia_api.h"
#include "core/account/sorvia_records.h"
#include "core/account/secure_credential_store.h"

namespace sorvia {
namespace {

TEST(SorviaRecords, ReadsUsers) {
  // The fraction of a numeric id is cut off, so 7.9 gives 7. The null email and the absent name
  // both become empty strings.
  auto user = readUser(Json::parse(R"({"id": 7.9, "username": "ada", "email": null})"));
  ASSERT_TRUE(user);
  EXPECT_EQ(*user, (SorviaUser{7, "ada", "", ""}));
  EXPECT_EQ(toCompactJson(userToJson(*user)), R"({"id":7,"username":"ada","name":"","email":""})");

  // In turn: an id that is a string, no id, a name of the wrong type, a value that is not an
  // object, and a number too large for an integer id.
  for (const char* bad : {R"({"id": "7"})", R"({"username": "ada"})", R"({"id": 1, "name": 5})", R"([1])", R"({"id": 1e300})"}) {
    EXPECT_FALSE(readUser(Json::parse(bad))) << bad;
  }
}

TEST(SorviaRecords, ReadsDevices) {
  auto device = readDevice(Json::parse(
      R"({"id": 3, "name": "  ", "current": "true", "last_seen_at": "2024-05-01T10:20:30Z"})"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, "Unnamed device");
  EXPECT_EQ(device->platform, "");
  EXPECT_FALSE(device->current);
  ASSERT_TRUE(device->lastSeen);
  EXPECT_EQ(formatIsoSeconds(*device->lastSeen), "2024-05-01T10:20:30Z");

  // A time that can't be parsed leaves lastSeen empty but does not cost the whole device.
  device = readDevice(Json::parse(R"({"id": 4, "name": " Studio PC ", "current": true, "last_seen_at": "yesterday"})"));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->name, " Studio PC ");  // kept as it stands
  EXPECT_TRUE(device->current);
  EXPECT_FALSE(device->lastSeen);
}

TEST(SorviaRecords, VersionPolicyKeepsOnlyNonBlankTexts) {
  // Texts are trimmed. Blank, wrongly typed and null members all count as absent, and are written
  // back as null.
  auto policy = readAppVersion(Json::parse(R"({"latest": " 1.1.0 ", "minimum": "   ", "download_url": 5, "notes": null})"));
  EXPECT_EQ(policy.latest, "1.1.0");
  EXPECT_FALSE(policy.minimum);
  EXPECT_FALSE(policy.downloadUrl);
  EXPECT_FALSE(policy.notes);
  EXPECT_EQ(toCompactJson(appVersionToJson(policy)), R"({"latest":"1.1.0","minimum":null,"download_url":null,"notes":null})");
}

TEST(SorviaRecords, InboxEntriesNeedAnIntegerIdAndBase64) {
  EXPECT_EQ(readInboxItem(Json::parse(R"({"id": 5, "payload": "aGk="})")), (InboxItem{5, "hi"}));
  // Stricter than the user's id: 5.0 is refused although its value is whole. The entry with "a!"
  // fails on its payload, which is not Base64.
  for (const char* bad : {R"({"id": "5", "payload": "aGk="})", R"({"id": 5.0, "payload": "aGk="})", R"({"id": 5, "payload": "a!"})",
                          R"({"id": 5})", R"("x")"}) {
    EXPECT_FALSE(readInboxItem(Json::parse(bad))) << bad;
  }
}

TEST(FailureTypes, TextForms) {
  SorviaException e(SorviaFailureKind::rateLimited);
  EXPECT_STREQ(e.what(), "SorviaException(SorviaFailureKind.rateLimited)");
  EXPECT_EQ(e.message(), "Too many tries. Please wait a minute and try again.");

  DriveAuthException withMessage(DriveFailureKind::unknown, "could not open the browser");
  EXPECT_STREQ(withMessage.what(), "DriveAuthException(unknown: could not open the browser)");
  // With an empty message the colon is left out as well.
  EXPECT_STREQ(DriveAuthException(DriveFailureKind::secureStorageFailed, "").what(), "DriveAuthException(secureStorageFailed)");

  EXPECT_EQ(toString(AccountState::signedIn), "AccountState.signedIn");
}

TEST(ApiBaseAddress, HttpsOrLoopbackHttpOnly) {
  struct Case {
    const char* address;
    bool allowed;
  };
  const Case cases[] = {
      {"https://api.example.com/api/v1", true},
      {"HTTPS://api.example.com/api/v1", true},
      {"http://127.0.0.1:8081/api/v1", true},
      {"http://127.45.0.3/api/v1", true},
      {"http://[::1]:9000/api/v1", true},
      {"http://api.example.com/api/v1", false},
      {"http://127.0.0.1.example.com/api/v1", false},
      {"http://127.0.0.1@example.com/api/v1", false},
      {"http://localhost/api/v1", false},
      {"ftp://127.0.0.1/api/v1", false},
      {"https:///api/v1", false},
      {"api.example.com/api/v1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isAllowedApiBase(c.address), c.allowed) << c.address;
  // The constructor refuses a bad base itself, before any request could be sent.
  EXPECT_THROW(HttpSorviaApi("http://example.com/api/v1"), std::invalid_argument);
}

TEST(UriEncoding, ComponentsAndQueries) {
  // é becomes its two UTF-8 bytes, C3 A9. A space is %20 here but + in a query.
  EXPECT_EQ(encodeUriComponent("prj_ab/c d?é"), "prj_ab%2Fc%20d%3F%C3%A9");
  EXPECT_EQ(encodeQueryComponent("win dows&x"), "win+dows%26x");
}

}  // namespace
}  // namespace sorvia
