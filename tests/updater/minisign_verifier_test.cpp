/*
 * Tests minisign verification against signatures made by the real minisign tool, and base64
 * decoding against fixed strings. The fixture makes two key pairs once for the suite; the tests
 * sign a small package with the first, then pass verify_minisign an intact, altered or mismatched
 * package, key or signature. Failures are told apart by their message, so a change of wording in
 * the verifier shows up here.
 */
#include "updater/minisign_verifier.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/temp_folder.h"
#include "tests/updater/minisign_keys.h"
#include "updater/base64_text.h"

namespace palvix::updater {
namespace {

using test_support::TempFolder;
using testing::MinisignKey;
using testing::to_base64;

class MinisignVerifierTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both keys keep their files below dir_, so it is made first and deleted last.
    dir_ = new TempFolder();
    key_ = new MinisignKey(*dir_ / "release");
    other_key_ = new MinisignKey(*dir_ / "other");
  }
  static void TearDownTestSuite() {
    delete other_key_;
    delete key_;
    delete dir_;
  }

  static inline TempFolder* dir_ = nullptr;
  static inline MinisignKey* key_ = nullptr;
  static inline MinisignKey* other_key_ = nullptr;

  // The 0 and 255 bytes would reveal code that treats the package as text.
  const std::vector<std::uint8_t> package_{'p', 'a', 'c', 'k', 'a', 'g', 'e', 0, 1, 2, 255};
};

TEST_F(MinisignVerifierTest, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    const std::string signature = key_->sign(package_, legacy);
    // "Ed" encodes as "RW…", "ED" as "RU…".
    EXPECT_EQ(signature.substr(signature.find('\n') + 1, 2), legacy ? "RW" : "RU");
    const Status status = verify_minisign(package_, key_->pubkey_base64(), to_base64(signature));
    // The streamed text is evaluated on failure alone, so error() is not called for a good status.
    EXPECT_TRUE(status.ok()) << (legacy ? "legacy: " : "prehashed: ") << status.error().message;
  }
}

TEST_F(MinisignVerifierTest, RejectsTamperingAndWrongKeys) {
  for (bool legacy : {false, true}) {
    const std::string signature = key_->sign(package_, legacy);

    std::vector<std::uint8_t> tampered = package_;
    // Flipping the lowest bit turns 'k' (0x6b) into 'j' (0x6a).
    tampered[3] ^= 1;
    Status status = verify_minisign(tampered, key_->pubkey_base64(), to_base64(signature));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "The signature verification failed");

    status = verify_minisign(package_, other_key_->pubkey_base64(), to_base64(signature));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message,
              "The signature was created with a different key than the one provided");

    // The trusted comment is covered by the global signature.
    std::string edited = signature;
    // The leading newline keeps the search from matching inside "untrusted comment: " on the first
    // line. The pattern is 18 characters long, so the insertion lands at the start of the
    // comment's text.
    const std::size_t at = edited.find("\ntrusted comment: ") + 18;
    edited.insert(at, "x");
    status = verify_minisign(package_, key_->pubkey_base64(), to_base64(edited));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "The signature verification failed");
  }
}

TEST_F(MinisignVerifierTest, RejectsMalformedText) {
  const std::string signature = key_->sign(package_);
  const std::string pubkey = key_->pubkey_base64();

  Status status = verify_minisign(package_, pubkey, "not base64!");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, decode_base64("not base64!").error().message);
  // 32 is the character code of the space, which sits at index 3, after "not".
  EXPECT_EQ(status.error().message, "Invalid symbol 32, offset 3.");

  // This text survives base64 decoding, but 0xff and 0xfe cannot occur in UTF-8, so it fails one
  // step later.
  const std::string not_utf8 = to_base64("untrusted comment: \xff\xfe\n");
  status = verify_minisign(package_, pubkey, not_utf8);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message.rfind("The signature " + not_utf8 +
                                             " could not be decoded, please check if it is a "
                                             "valid base64 string. ",
                                         0),
            0u);
  // The same message names an undecodable key.
  status = verify_minisign(package_, not_utf8, to_base64(signature));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message.rfind("The signature " + not_utf8, 0), 0u);

  // In the last text RUQ= decodes to just the two bytes "ED", with no key id or signature behind
  // them.
  for (const std::string& text :
       {std::string("just one line\n"), signature.substr(0, signature.find("trusted comment")),
        std::string("untrusted comment: x\nRUQ=\ntrusted comment: y\nAAAA\n")}) {
    status = verify_minisign(package_, pubkey, to_base64(text));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "Invalid encoding in minisign data");
  }

  // An algorithm identifier other than "Ed"/"ED" in the signature line.
  std::string line = signature.substr(signature.find('\n') + 1);
  line = line.substr(0, line.find('\n'));
  std::vector<std::uint8_t> raw = decode_base64(line).value();
  // The identifier is the first two bytes, so the prehashed "ED" becomes "EX" while the line keeps
  // its length.
  raw[1] = 'X';
  std::string altered = signature;
  altered.replace(altered.find(line), line.size(), to_base64(std::string(raw.begin(), raw.end())));
  status = verify_minisign(package_, pubkey, to_base64(altered));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "Unexpected signature algorithm");
}

TEST(Base64TextTest, DecodesStandardPaddedText) {
  EXPECT_EQ(decode_base64("").value(), std::vector<std::uint8_t>{});
  EXPECT_EQ(decode_base64("aGk=").value(), (std::vector<std::uint8_t>{'h', 'i'}));
  EXPECT_EQ(decode_base64("+/8=").value(), (std::vector<std::uint8_t>{0xfb, 0xff}));
  // In order: missing padding, padding in the middle, the URL-safe alphabet, a trailing newline, a
  // single character (6 bits, less than a byte), and unused low bits that are not zero ('l' is
  // 100101, where 'k' is 100100).
  for (const char* bad : {"aGk", "aG=k", "-_8=", "aGk=\n", "a===", "aGl="}) {
    EXPECT_FALSE(decode_base64(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace palvix::updater
