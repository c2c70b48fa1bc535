/*
 * Checks the signing of manifests over HTTP and the verification of the signature file that
 * results. Address rules, file form and verification are tested without a server; the fixture's
 * tests share one development server process and one signed-in token, with a server reset before
 * each test. A signer without a token posts to the development service, one with a token to the
 * account API, and the two word their errors differently. The verification cases start from
 * signatures made directly with the development key and then damage the file, the manifest or the
 * key.
 */
#include "core/package/signing.h"

#include <gtest/gtest.h>

#include "core/util/base64.h"
#include "core/util/json.h"
#include "tests/package/session_helper.h"
#include "tests/support/devserver_process.h"
#include "tools/devserver/dev_signing_key.h"

namespace sorvia {
namespace {

using test::DevServerProcess;

constexpr std::string_view kManifest = R"({"schema_version":2,"project_id":"prj_1"})";

// Turns a failure into its text so that case tables can compare it. If nothing is thrown, the
// fixed text at the end differs from the expected message, so a missing failure is caught too.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

TEST(HttpManifestSignerAddress, AcceptsOnlyAllowedAddresses) {
  struct Case {
    std::string base;
    std::optional<std::string> token;
    std::string error;  // "" when accepted
  };
  const Case cases[] = {
      {"https://sorvia.example/api/v1", "t", ""},
      {"http://localhost:8081/api/v1", "t", ""},
      {"http://127.0.0.1:8080", std::nullopt, ""},
      {"http://[::1]:8080", std::nullopt, ""},
      {"http://LOCALHOST:8080", std::nullopt, ""},
      {"http://sorvia.example/api/v1", "t", "The Sorvia signing service must use https: http://sorvia.example/api/v1"},
      {"https://sorvia.example", std::nullopt,
       "Signing service must be on localhost in this phase: https://sorvia.example"},
      {"http://127.0.0.2:8080", std::nullopt, "Signing service must be on localhost in this phase: http://127.0.0.2:8080"},
      {"ftp://localhost/", std::nullopt, "Signing service must be on localhost in this phase: ftp://localhost/"},
      {"not an address", "t", "The Sorvia signing service must use https: not an address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    if (c.error.empty()) {
      EXPECT_NO_THROW(HttpManifestSigner(c.base, c.token));
    } else {
      try {
        HttpManifestSigner signer(c.base, c.token);
        // Reached only when the constructor did not throw. ADD_FAILURE does not end the test, so
        // the remaining cases still run.
        ADD_FAILURE() << "accepted";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), c.error);
      }
    }
  }
}

TEST(HttpManifestSignerAddress, Endpoint) {
  // Without a token the given path and query are replaced. With one, the base path is kept, its
  // trailing slashes are dropped and the signing path is appended.
  EXPECT_EQ(HttpManifestSigner("http://127.0.0.1:8080/some/path?q=1", std::nullopt).endpoint(),
            "http://127.0.0.1:8080/v1/sign-manifest");
  EXPECT_EQ(HttpManifestSigner("https://sorvia.example/api/v1/", "t").endpoint(),
            "https://sorvia.example/api/v1/packages/sign");
  EXPECT_EQ(HttpManifestSigner("https://sorvia.example/api/v1///", "t").endpoint(),
            "https://sorvia.example/api/v1/packages/sign");
}

class HttpManifestSignerTest : public ::testing::Test {
 protected:
  // Runs once for the suite. The server must exist before the sign-in, which posts to it and reads
  // its output.
  static void SetUpTestSuite() {
    server_ = new DevServerProcess();
    token_ = new std::string(test::signInNewAccount(*server_));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete token_;
    server_ = nullptr;
    token_ = nullptr;
  }
  // The token is made before the first reset and used after later ones, so a reset must leave its
  // session valid.
  void SetUp() override { server_->reset(); }

  static HttpManifestSigner devSigner() { return HttpManifestSigner(server_->signingUrl(), std::nullopt); }
  static HttpManifestSigner accountSigner() { return HttpManifestSigner(server_->apiBaseUrl(), *token_); }

  // Owned by the suite: set in SetUpTestSuite, freed in TearDownTestSuite. Being pointers, they
  // let the process start with the suite and not when the program loads.
  static DevServerProcess* server_;
  static std::string* token_;
};

DevServerProcess* HttpManifestSignerTest::server_ = nullptr;
std::string* HttpManifestSignerTest::token_ = nullptr;

TEST_F(HttpManifestSignerTest, DevelopmentServiceSignsWithTheTrustedKey) {
  auto signer = devSigner();
  const ManifestSignature sig = signer.sign(kManifest, "pkg_1", "prj_1");
  EXPECT_EQ(sig.keyId, devserver::devKeyId());
  // The signature is held as raw bytes: 64 for Ed25519, where its base64 text would have 88
  // characters.
  EXPECT_EQ(sig.signature.size(), 64u);
  // Verification returns the id of the matching key and throws otherwise, so this one comparison
  // covers both the check and the key used.
  EXPECT_EQ(verifyManifestSignature(kManifest, sig.toFileBytes(), trustedPublicKeys()), devserver::devKeyId());

  const auto logged = server_->requestsTo("/v1/sign-manifest");
  ASSERT_EQ(logged.size(), 1u);
  // The manifest must travel byte for byte. A signature covers bytes, not JSON meaning, so even a
  // changed space would make it fail.
  EXPECT_EQ(logged[0].body, kManifest);
  EXPECT_EQ(logged[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(logged[0].header("X-Project-Id"), "prj_1");
  EXPECT_EQ(logged[0].header("X-Package-Id"), "pkg_1");
  EXPECT_FALSE(logged[0].hasHeader("Authorization"));
  EXPECT_FALSE(logged[0].hasHeader("Accept"));
}

TEST_F(HttpManifestSignerTest, AccountServerSignsForABearerToken) {
  auto signer = accountSigner();
  const ManifestSignature sig = signer.sign(kManifest, "pkg_1", "prj_1");
  EXPECT_EQ(verifyManifestSignature(kManifest, sig.toFileBytes(), trustedPublicKeys()), devserver::devKeyId());
  const auto logged = server_->requestsTo("/api/v1/packages/sign");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].header("Authorization"), "Bearer " + *token_);
  EXPECT_EQ(logged[0].header("Accept"), "application/json");
}

TEST_F(HttpManifestSignerTest, AccountServerRefusesAnUnknownToken) {
  // Construction accepts the made-up token and stands outside messageOf; the refusal comes only
  // with the server's reply to sign.
  HttpManifestSigner signer(server_->apiBaseUrl(), std::string("not-a-session"));
  EXPECT_EQ(messageOf([&] { signer.sign(kManifest, "pkg_1", "prj_1"); }), "Please sign in to Sorvia again.");
}

TEST_F(HttpManifestSignerTest, RepliesBecomeMessages) {
  struct Case {
    // True for the account signer, false for the development one. It also picks the path whose
    // reply is forced, which must be the one that signer posts to.
    bool token;
    Json force;
    std::string message;
  };
  // With a token, 401 and 429 have fixed texts whatever the body says; the other statuses show the
  // body's message if it is a string, else a text with the status. Without a token, the error
  // member is shown after the status. The 302 must be reported and not followed: following it to
  // port 1 would give a connection failure instead. Cases that force no status test the body in
  // stages: JSON first, then an object with string members and alg in lower case, then base64.
  const Case cases[] = {
      {true, {{"status", 401}, {"body", R"({"message":"expired"})"}}, "Please sign in to Sorvia again."},
      {true, {{"status", 429}, {"body", R"({"message":"slow down"})"}}, "Too many tries. Please wait a minute and try again."},
      {true, {{"status", 500}, {"body", R"({"message":"x"})"}}, "x"},
      {true, {{"status", 500}, {"body", ""}}, "Sorvia could not sign the package (HTTP 500)."},
      {true, {{"status", 422}, {"body", R"({"message":7})"}}, "Sorvia could not sign the package (HTTP 422)."},
      {false, {{"status", 400}, {"body", "not json"}}, "Signing service returned HTTP 400: unexpected response"},
      {false, {{"status", 503}, {"body", R"({"error":"busy"})"}}, "Signing service returned HTTP 503: busy"},
      {false, {{"status", 302}, {"redirect", "http://127.0.0.1:1/"}}, "Signing service returned HTTP 302: unexpected response"},
      {false, {{"body", "<html>"}}, "Signing service returned invalid JSON"},
      {false, {{"body", "[1]"}}, "Signing service returned a malformed response"},
      {false, {{"body", R"({"alg":"ED25519","key_id":"k","signature":"AA=="})"}},
       "Signing service returned a malformed response"},
      {false, {{"body", R"({"alg":"ed25519","key_id":1,"signature":"AA=="})"}},
       "Signing service returned a malformed response"},
      {false, {{"body", R"({"alg":"ed25519","key_id":"k","signature":"!!"})"}},
       "Signing service returned an invalid signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string path = c.token ? "/api/v1/packages/sign" : "/v1/sign-manifest";
    server_->forceReply("POST", path, c.force);
    auto signer = c.token ? accountSigner() : devSigner();
    EXPECT_EQ(messageOf([&] { signer.sign(kManifest, "pkg_1", "prj_1"); }), c.message);
  }
}

TEST_F(HttpManifestSignerTest, AWellFormedReplyIsTakenAsItComes) {
  // Receipt does not check the signature's length; verification does.
  server_->forceReply("POST", "/v1/sign-manifest", {{"body", R"({"alg":"ed25519","key_id":"k_x","signature":"AAEC"})"}});
  // The forced signature AAEC decodes to the bytes 0, 1 and 2, and k_x is not the development key,
  // yet sign returns both unchanged.
  auto signer = devSigner();
  const ManifestSignature sig = signer.sign(kManifest, "pkg_1", "prj_1");
  EXPECT_EQ(sig.keyId, "k_x");
  // The length is given because the first byte is NUL; without it the string would end there and
  // be empty.
  EXPECT_EQ(sig.signature, std::string("\x00\x01\x02", 3));
}

TEST_F(HttpManifestSignerTest, TransportFailuresBecomeMessages) {
  auto signer = devSigner();
  // The server stalls for 3000 ms, so a limit of 200 ms on the wait for the reply's head is sure
  // to run out first.
  signer.limits.head = std::chrono::milliseconds(200);
  server_->forceReply("POST", "/v1/sign-manifest", {{"stall_ms", 3000}});
  EXPECT_EQ(messageOf([&] { signer.sign(kManifest, "pkg_1", "prj_1"); }),
            "Signing service timed out at " + server_->signingUrl());

  server_->forceReply("POST", "/v1/sign-manifest", {{"body", "{\"a\":1}"}, {"truncate", true}});
  // rfind from position 0 can match only at the start, so a result of 0 means the message begins
  // with this prefix. The transport's own wording after it is left open.
  EXPECT_EQ(messageOf([&] { signer.sign(kManifest, "pkg_1", "prj_1"); }).rfind("Signing service error: ", 0), 0u);

  // A body that is not UTF-8 is no signing failure: it passes as the transport raised it.
  server_->forceReply("POST", "/v1/sign-manifest", {{"invalid_utf8", true}});
  EXPECT_THROW(signer.sign(kManifest, "pkg_1", "prj_1"), HttpTransportError);
}

TEST(HttpManifestSignerOffline, UnreachableServices) {
  // Port 1 on the loopback address refuses.
  const std::string base = "http://127.0.0.1:1";
  // The development message carries a cause in brackets that can differ between systems, so the
  // text before and after it is checked separately. The account message has no such part and is
  // compared whole.
  const std::string dev = messageOf([&] { HttpManifestSigner(base, std::nullopt).sign(kManifest, "pkg_1", "prj_1"); });
  EXPECT_EQ(dev.rfind("Cannot reach signing service at " + base + " (", 0), 0u) << dev;
  EXPECT_NE(dev.find("). Is the development signing service running?"), std::string::npos) << dev;
  EXPECT_EQ(messageOf([&] { HttpManifestSigner(base + "/api/v1", "t").sign(kManifest, "pkg_1", "prj_1"); }),
            "Can't reach Sorvia. Check your internet connection and try again.");
}

// Goes through the real writer, so the alg member and the layout are right and a case varies only
// the key id and the signature bytes.
std::string sigFile(const std::string& keyId, const std::string& signature) {
  return ManifestSignature{keyId, signature}.toFileBytes();
}

TEST(VerifyManifestSignature, ChecksEveryRule) {
  const std::string good = devserver::ed25519Sign(devserver::devSeed(), kManifest);
  const std::string id = devserver::devKeyId();
  // Stands for a second signer: its signature has the right form and length but must fail under
  // the development key.
  devserver::Ed25519Seed otherSeed{};
  otherSeed[0] = 7;
  const std::string otherSig = devserver::ed25519Sign(otherSeed, kManifest);
  std::string changed(kManifest);
  // Flipping the lowest bit of byte 3 turns the c of schema_version into b. The manifest keeps its
  // length and is still JSON, so only the signature check can notice.
  changed[3] ^= 1;

  struct Case {
    std::string name;
    std::string manifest;
    std::string file;
    std::string message;
  };
  // The untrusted id comes with a sound signature, so the id alone must cause the refusal. The 63
  // bytes are valid base64 but one short. In the NUL case, the length 8 counts the NUL and the
  // seven letters after it, and the reader must not stop at the NUL. The last file is sound JSON,
  // as trailing spaces are allowed, so only its size can refuse it.
  const Case cases[] = {
      {"not JSON", std::string(kManifest), "{", "manifest.sig is not valid JSON"},
      {"not UTF-8", std::string(kManifest), "{\"alg\":\"\xff\"}", "manifest.sig is not valid JSON"},
      {"extra member", std::string(kManifest),
       R"({"alg":"ed25519","key_id":"k","signature":"AA==","x":1})", "manifest.sig is malformed"},
      {"alg missing", std::string(kManifest), R"({"key_id":"k","signature":"AA=="})", "manifest.sig is malformed"},
      {"key_id a number", std::string(kManifest), R"({"alg":"ed25519","key_id":5,"signature":"AA=="})",
       "manifest.sig is malformed"},
      {"an array", std::string(kManifest), "[]", "manifest.sig is malformed"},
      {"untrusted key id", std::string(kManifest), sigFile("k_0000000000000000", good),
       "manifest.sig uses an untrusted key: k_0000000000000000"},
      {"not base64", std::string(kManifest), R"({"alg":"ed25519","key_id":")" + id + R"(","signature":"A"})",
       "manifest.sig signature is not valid base64"},
      {"63 bytes", std::string(kManifest), sigFile(id, good.substr(0, 63)), "manifest.sig has an invalid signature length"},
      {"manifest changed", changed, sigFile(id, good), "manifest signature is INVALID"},
      {"another key's signature", std::string(kManifest), sigFile(id, otherSig), "manifest signature is INVALID"},
      {"a NUL and more after it", std::string(kManifest), sigFile(id, good) + std::string("\0garbage", 8),
       "manifest.sig is not valid JSON"},
      {"nested deeper than the reader allows", std::string(kManifest),
       "{\"a\":" + std::string(1000, '[') + std::string(1000, ']') + ",\"b\":1}", "manifest.sig is not valid JSON"},
      {"sound but padded beyond its bound", std::string(kManifest), sigFile(id, good) + std::string(4096, ' '),
       "manifest.sig is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageOf([&] { verifyManifestSignature(c.manifest, c.file, trustedPublicKeys()); }), c.message);
  }
  // The undamaged pair passes, which shows that the refusals above come from the damage and not
  // from the key or the manifest.
  EXPECT_EQ(verifyManifestSignature(kManifest, sigFile(id, good), trustedPublicKeys()), id);

  // An Ed25519 public key has 32 bytes. A trusted key of 31 is refused with the same message as a
  // short signature.
  const TrustedKeys shortKey = {{id, std::string(31, 'k')}};
  EXPECT_EQ(messageOf([&] { verifyManifestSignature(kManifest, sigFile(id, good), shortKey); }),
            "manifest.sig has an invalid signature length");
}

TEST(VerifyManifestSignature, SignatureFileForm) {
  // Compared as a whole, so member order, the lack of spaces and the lack of a final newline are
  // all fixed. The bytes 1, 2, 3 become AQID.
  EXPECT_EQ(ManifestSignature({"k_1", std::string("\x01\x02\x03", 3)}).toFileBytes(),
            R"({"alg":"ed25519","key_id":"k_1","signature":"AQID"})");
}

TEST(TrustedPublicKeys, DefaultBuildTrustsTheDevelopmentKey) {
  const TrustedKeys& keys = trustedPublicKeys();
  // Stops the test here if the map is empty, since begin() below could not be dereferenced. A
  // second key would fail it too.
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.begin()->first, devserver::devKeyId());
  EXPECT_EQ(keys.begin()->second, devserver::devPublicKey());
}

}  // namespace
}  // namespace sorvia
