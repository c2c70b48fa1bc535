// Runs against a real Secret Service: scripts/with-keyring.sh starts a private D-Bus session
// with an unlocked gnome-keyring around this binary.

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include "core/account/libsecret_credential_store.h"
#include "core/util/ids.h"

namespace sorvia {
namespace {

// Items are looked at directly through the Secret Service by their attributes, not through
// the store, so a store that wrote the wrong attributes is caught.
GHashTable* attributes(const std::string& target, const std::string& user) {
  // The table frees its keys and values with g_free, so everything put in must be a heap copy; a
  // bare literal would be freed too. The caller drops the table with g_hash_table_unref.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(table, g_strdup("xdg:schema"), g_strdup("org.tervane.Dovrique.Credential"));
  g_hash_table_insert(table, g_strdup("target"), g_strdup(target.c_str()));
  g_hash_table_insert(table, g_strdup("user"), g_strdup(user.c_str()));
  return table;
}

// Returns -1 when the search fails, so a broken service can't pass for the expected count of 0.
int itemCount(const std::string& target, const std::string& user) {
  GError* error = nullptr;
  GHashTable* query = attributes(target, user);
  // SECRET_SEARCH_ALL asks for every match. Without it the search stops at the first, and a
  // duplicate entry would still count as 1.
  GList* items = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(query);
  if (error != nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  const int count = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return count;
}

// Puts bytes into the keyring without going through the store's write, under the attributes the
// store looks for, so a test can plant a value that is not valid text.
void storeRawBytes(const std::string& target, const std::string& user, const std::string& bytes) {
  GError* error = nullptr;
  GHashTable* item = attributes(target, user);
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  const gboolean stored = secret_service_store_sync(nullptr, nullptr, item, SECRET_COLLECTION_DEFAULT, target.c_str(), value,
                                                    nullptr, &error);
  // Both references are dropped before the error is looked at, so they are released on success and
  // failure alike.
  secret_value_unref(value);
  g_hash_table_unref(item);
  if (error != nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  EXPECT_TRUE(stored);
}

class LibsecretStoreTest : public ::testing::Test {
 protected:
  // A fresh prefix per test keeps the cases apart inside the one keyring.
  std::string prefix = "SorviaTest" + generatePrefixedId("_");
  // Must stay below prefix: members are initialised in the order they are declared, and the store
  // is built from the prefix.
  LibsecretCredentialStore store{prefix};
};

TEST_F(LibsecretStoreTest, WritesReadsReplacesAndRemoves) {
  EXPECT_EQ(store.read("sorvia_token"), std::nullopt);
  EXPECT_NO_THROW(store.remove("sorvia_token"));

  store.write("sorvia_token", "first");
  store.write("sorvia_token", "second");
  EXPECT_EQ(store.read("sorvia_token"), "second");
  // One item after two writes shows that the second replaced the first. The entry for a key has
  // the target "prefix/key" and the user "key".
  EXPECT_EQ(itemCount(prefix + "/sorvia_token", "sorvia_token"), 1);
  EXPECT_EQ(store.read("other"), std::nullopt);

  store.remove("sorvia_token");
  EXPECT_EQ(store.read("sorvia_token"), std::nullopt);
  EXPECT_EQ(itemCount(prefix + "/sorvia_token", "sorvia_token"), 0);
}

TEST_F(LibsecretStoreTest, EmptyValueIsAnEntryNotAbsence) {
  store.write("k", "");
  // An absent key reads as nullopt, which does not equal an empty string, so this fails if the
  // empty value was dropped.
  EXPECT_EQ(store.read("k"), std::string());
}

TEST_F(LibsecretStoreTest, SizeLimitCountsUtf8Bytes) {
  const std::string exact(kMaxCredentialBytes, 'a');
  store.write("exact", exact);
  EXPECT_EQ(store.read("exact"), exact);

  std::string twoByte;
  for (int i = 0; i < 1000; ++i) twoByte += "\xc3\xa9";  // é, 2,000 bytes in all
  store.write("accents", twoByte);
  EXPECT_EQ(store.read("accents"), twoByte);

  store.write("over", "kept");
  try {
    // One byte over the limit. The refusal has to come before the old entry is touched, which the
    // last read checks by finding "kept".
    store.write("over", std::string(kMaxCredentialBytes + 1, 'a'));
    FAIL() << "an oversized value was accepted";
  } catch (const DriveAuthException& e) {
    EXPECT_EQ(e.kind(), DriveFailureKind::secureStorageFailed);
    EXPECT_EQ(e.message(), "secret is larger than Credential Manager allows");
  }
  EXPECT_EQ(store.read("over"), "kept");
}

TEST_F(LibsecretStoreTest, StoredBytesThatAreNotUtf8FailTheRead) {
  // The bytes 0xFF and 0xFE occur nowhere in valid UTF-8.
  storeRawBytes(prefix + "/bad", "bad", "\xff\xfe");
  EXPECT_THROW(store.read("bad"), CredentialFormatError);
}

TEST(LibsecretPlatformStore, UsesTheApplicationPrefix) {
  auto store = createSecureCredentialStore();
  // This store uses the application's real prefix, so a random key keeps the test away from
  // entries already in the keyring.
  const std::string key = "sorvia_test_" + generatePrefixedId("");
  store->write(key, "token-value");
  EXPECT_EQ(itemCount(std::string("TervaneDovrique/") + key, key), 1);
  store->remove(key);
  EXPECT_EQ(itemCount(std::string("TervaneDovrique/") + key, key), 0);
}

}  // namespace
}  // namespace sorvia
