// Runs against the session's real Secret Service (gnome-keyring in the test session).
#include "lib/secrets.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <libsecret/secret.h>
#endif

#include <cstdlib>
#include <random>

#include "support/locked_keyring.h"

namespace tavix {
namespace {

// Entry names unique to one test run, so runs never see each other's entries.
std::string unique_entry(std::string_view base) {
  // The number is drawn on each call, so two entries with the same base in one run almost surely
  // differ too.
  std::random_device device;
  return std::string(base) + "_test_" + std::to_string(device());
}

// Removes after each test the entries whose names came from entry(). The refresh token and
// Soulseek password entries have fixed names that are not in `created_`, so a test that saves them
// has to delete them itself.
class SecretsTest : public ::testing::Test {
 protected:
  // A skip here keeps the test body from running. TearDown still runs, but `created_` is then
  // empty and the store isn't touched.
  void SetUp() override {
    // Never touch a real user's keyring: the test command starts a throwaway one.
    if (std::getenv("TAVIX_TEST_KEYRING") == nullptr) GTEST_SKIP() << "no test keyring";
  }
  void TearDown() override {
    // The outcome is dropped because a test may have deleted its entry already, and cleaning up
    // should not decide its result.
    for (const auto& entry : created_) (void)delete_secret(entry);
  }
  // The name is recorded before anything is saved under it, so the entry is removed even when an
  // ASSERT ends the test early.
  std::string entry(std::string_view base) {
    created_.push_back(unique_entry(base));
    return created_.back();
  }
  std::vector<std::string> created_;
};

TEST_F(SecretsTest, StoreReadOverwriteAndDelete) {
  const auto name = entry("token");
  // A read has three outcomes: an error, success without a value for a missing entry, and success
  // with a value. Hence ok() is checked before has_value().
  auto missing = read_secret(name);
  ASSERT_TRUE(missing.ok()) << missing.error();
  EXPECT_FALSE(missing->has_value());

  ASSERT_TRUE(save_secret(name, "first").ok());
  ASSERT_TRUE(save_secret(name, "second").ok());
  auto value = read_secret(name);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value->value(), "second");

  ASSERT_TRUE(delete_secret(name).ok());
  EXPECT_FALSE(read_secret(name)->has_value());
  EXPECT_TRUE(delete_secret(name).ok()) << "deleting a missing entry is success";
}

TEST_F(SecretsTest, EmptyAndNonBmpValuesReadBackUnchanged) {
  const auto empty = entry("empty");
  ASSERT_TRUE(save_secret(empty, "").ok());
  auto read_empty = read_secret(empty);
  ASSERT_TRUE(read_empty.ok());
  ASSERT_TRUE(read_empty->has_value()) << "an empty value is still an entry";
  EXPECT_EQ(read_empty->value(), "");

  const auto emoji = entry("emoji");
  ASSERT_TRUE(save_secret(emoji, "senha 🎧 ação").ok());
  EXPECT_EQ(read_secret(emoji)->value(), "senha 🎧 ação");
}

// The limit counts UTF-16 units, not characters: 640 characters of two units each make 1280 units,
// or the 2560 bytes that the error text calls chars. One more `a` makes 1281 units and is refused,
// leaving the earlier value readable.
TEST_F(SecretsTest, ValueLongerThan1280Utf16UnitsIsRefusedBeforeTheStore) {
  const auto name = entry("long");
  // 640 non-BMP characters are 1280 UTF-16 units: the limit exactly.
  std::string at_limit;
  for (int i = 0; i < 640; ++i) at_limit += "🎵";
  ASSERT_TRUE(save_secret(name, at_limit).ok());
  const Status too_long = save_secret(name, at_limit + "a");
  ASSERT_FALSE(too_long.ok());
  EXPECT_EQ(too_long.error(),
            "Falha ao salvar segredo no armazenamento seguro: Attribute 'password encoded as "
            "UTF-16' is longer than platform limit of 2560 chars");
  EXPECT_EQ(read_secret(name)->value(), at_limit) << "the store was not called";
}

TEST_F(SecretsTest, StoredBytesThatAreNotUtf8FailTheRead) {
#ifdef _WIN32
  GTEST_SKIP() << "writes raw bytes through libsecret, the Linux store";
#else
  const auto name = entry("binary");
  // Written the way another program could: raw bytes under the same attributes.
  static const SecretSchema schema = {
      "com.quorrel.tavix.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  // The table is made without destroy functions, so it only borrows its strings. `name` must
  // outlive it.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"),
                      const_cast<char*>("com.quorrel.tavix"));
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(name.c_str()));
  // The length is given because the last byte is a NUL, which would otherwise end the text. The
  // byte 0xff never occurs in UTF-8.
  SecretValue* bytes = secret_value_new("\xff\xfe\x00", 3, "application/octet-stream");
  GError* error = nullptr;
  secret_service_store_sync(nullptr, &schema, attributes, SECRET_COLLECTION_DEFAULT, "x", bytes,
                            nullptr, &error);
  // The store call is synchronous, so both can be released here. Doing it before the ASSERT means
  // a failure, which returns at once, leaks neither.
  secret_value_unref(bytes);
  g_hash_table_unref(attributes);
  ASSERT_EQ(error, nullptr) << error->message;

  auto value = read_secret(name);
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(),
            "Falha ao ler segredo do armazenamento seguro: Data is not UTF-8 encoded");
#endif
}

// These entry names are the same in every run, so both are deleted first to start from a known
// state. The flags are then set one at a time, to show that neither depends on the other.
TEST_F(SecretsTest, CredentialsStatusTellsWhichEntriesExist) {
  ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  ASSERT_TRUE(delete_secret(kSoulseekPasswordEntry).ok());
  auto status = read_credentials_status();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(credentials_status_to_json(*status).text(),
            R"({"tavix_logged_in":false,"soulseek_password_set":false})");

  ASSERT_TRUE(save_secret(kSoulseekPasswordEntry, "").ok());
  status = read_credentials_status();
  EXPECT_FALSE(status->tavix_logged_in);
  EXPECT_TRUE(status->soulseek_password_set) << "an empty value counts as stored";

  ASSERT_TRUE(save_secret(kRefreshTokenEntry, "rt").ok());
  EXPECT_TRUE(read_credentials_status()->tavix_logged_in);
  ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
  ASSERT_TRUE(delete_secret(kSoulseekPasswordEntry).ok());
  EXPECT_FALSE(read_credentials_status()->tavix_logged_in);
}

// While the keyring is locked, reading, saving and deleting must each report an error. A read that
// came back empty instead would look like a user who is logged out.
TEST_F(SecretsTest, LockedKeyringFailsEveryOperationAndChangesNothing) {
  if (!testing::LockedKeyring::kSupported) GTEST_SKIP() << "this store has no lock";
  const auto name = entry("locked");
  ASSERT_TRUE(save_secret(name, "kept").ok());
  ASSERT_TRUE(save_secret(kRefreshTokenEntry, "rt").ok());
  const std::string locked = "Couldn't access platform secure storage: the keyring is locked";
  {
    testing::LockedKeyring keyring;
    ASSERT_TRUE(keyring.locked()) << keyring.failure();

    auto value = read_secret(name);
    ASSERT_FALSE(value.ok()) << "a locked entry is no missing entry";
    EXPECT_EQ(value.error(), "Falha ao ler segredo do armazenamento seguro: " + locked);
    auto status = read_credentials_status();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error(), "Falha ao ler segredo do armazenamento seguro: " + locked);
    // The three calls run here, in order, while the keyring is still locked. The loop below only
    // compares their outcomes.
    const std::pair<Status, std::string> changes[] = {
        {save_secret(name, "new"), "Falha ao salvar segredo no armazenamento seguro: " + locked},
        {delete_secret(name), "Falha ao remover segredo do armazenamento seguro: " + locked},
        {delete_secret(kRefreshTokenEntry),
         "Falha ao remover segredo do armazenamento seguro: " + locked},
    };
    for (const auto& [outcome, text] : changes) {
      ASSERT_FALSE(outcome.ok()) << text;
      EXPECT_EQ(outcome.error(), text);
    }
    // Unlocking is asserted before the block ends, because the reads after it need an open
    // keyring.
    ASSERT_TRUE(keyring.unlock()) << keyring.failure();
  }
  // The value is neither "new" nor gone, so the refused save and the refused delete both left the
  // entry alone.
  EXPECT_EQ(read_secret(name)->value(), "kept");
  EXPECT_EQ(read_secret(kRefreshTokenEntry)->value(), "rt");
  EXPECT_TRUE(read_credentials_status()->tavix_logged_in);
  ASSERT_TRUE(delete_secret(kRefreshTokenEntry).ok());
}

// The name is one character over the limit of 513. The failure carries the access text, not the
// save text that an overlong value gets.
TEST_F(SecretsTest, OverlongEntryNameFailsAsAnAccessError) {
  const Status saved = save_secret(std::string(514, 'a'), "x");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(),
            "Falha ao acessar o armazenamento seguro: Attribute 'user' is longer than platform "
            "limit of 513 chars");
}

}  // namespace
}  // namespace tavix
