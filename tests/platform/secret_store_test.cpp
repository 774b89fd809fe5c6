// The system's secret store (the Secret Service, or Credential Manager on Windows), under a
// service name of its own so that no real entry is touched.
#include "platform/secret_store.h"

#include <gtest/gtest.h>

namespace tavix::platform {
namespace {

class SecretStoreTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* entry : {kEntry, kOtherEntry}) (void)store_.remove(entry);
  }
  static constexpr const char* kEntry = "platform_test_entry";
  static constexpr const char* kOtherEntry = "platform_test_other";
  SecretStore store_{"com.quorrel.tavix.platform-test"};
};

TEST_F(SecretStoreTest, AValueGoesInReplacesAndComesOutAsItWasWritten) {
  // Non-ASCII text and an empty value make the round trip too.
  for (const std::string value : {"senha com ç, ã e 🎧", "replaced", ""}) {
    ASSERT_FALSE(store_.write(kEntry, value).has_value()) << value;
    std::optional<std::string> read;
    ASSERT_FALSE(store_.read(kEntry, read).has_value()) << value;
    EXPECT_EQ(read, value);
    bool found = false;
    ASSERT_FALSE(store_.exists(kEntry, found).has_value());
    EXPECT_TRUE(found) << value;
  }
  // Entries are told apart by name.
  std::optional<std::string> other;
  ASSERT_FALSE(store_.read(kOtherEntry, other).has_value());
  EXPECT_FALSE(other.has_value());
}

TEST_F(SecretStoreTest, ARemovedEntryIsGoneAndRemovingItAgainIsNoFailure) {
  ASSERT_FALSE(store_.write(kEntry, "value").has_value());
  ASSERT_FALSE(store_.remove(kEntry).has_value());
  std::optional<std::string> read = "left over";
  ASSERT_FALSE(store_.read(kEntry, read).has_value());
  EXPECT_FALSE(read.has_value());
  bool found = true;
  ASSERT_FALSE(store_.exists(kEntry, found).has_value());
  EXPECT_FALSE(found);
  EXPECT_FALSE(store_.remove(kEntry).has_value());
}

}  // namespace
}  // namespace tavix::platform
