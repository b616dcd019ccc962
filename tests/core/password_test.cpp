// Stored passwords: salted PBKDF2 hashes in 20 printable characters.
#include "core/password.h"

#include <gtest/gtest.h>

#include <QString>

namespace core {
namespace {

// Three bytes are 24 bits, which fill four characters at six bits each. They follow the marker, so
// 15 of the 20 stored characters are left for the digest.
constexpr std::array<uint8_t, 3> kSalt{1, 2, 3};

// The inputs run from a null string to 25 characters and a letter outside ASCII, because the
// stored length must not depend on the password.
TEST(PasswordTest, StoredFormIsTwentyPrintableCharactersWithMarker) {
  for (const QString& password : {QString(), QString("a"), QString("secret"),
                                  QString("twenty-five characters..."), QString("caf\u00e9")}) {
    const QString stored = HashPassword(password);
    // This is an ASSERT because reading stored[0] from an empty result would be out of range.
    ASSERT_EQ(stored.size(), kStoredPasswordLength) << password.toStdString();
    EXPECT_EQ(stored[0], QLatin1Char(kPasswordMarker));
    // The lower bound shuts out the blank too: trailing blanks count as column padding, so a hash
    // ending in one could not be told from a shorter value.
    for (QChar c : stored)
      EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7f) << int(c.unicode());
    EXPECT_TRUE(IsPasswordHash(stored));
  }
}

// Pins the scheme: a change of rounds, digest or packing would make every
// stored password unreadable. Reference value computed independently.
TEST(PasswordTest, KnownAnswerForFixedSalt) {
  EXPECT_EQ(HashPassword("secret", kSalt), "$AQIDvk3wlcQ/nKmLfjt");
  // No salt is passed here, so the check has to take it from the stored text itself.
  EXPECT_TRUE(VerifyPassword("secret", "$AQIDvk3wlcQ/nKmLfjt"));
}

TEST(PasswordTest, FreshSaltEachTimeAndBothVerify) {
  const QString first = HashPassword("secret");
  const QString second = HashPassword("secret");
  EXPECT_NE(first, second);
  EXPECT_NE(first.mid(1, 4), second.mid(1, 4));  // 1 in 2^24 to fail by chance
  EXPECT_TRUE(VerifyPassword("secret", first));
  EXPECT_TRUE(VerifyPassword("secret", second));
  EXPECT_NE(HashPassword("secret", kSalt), HashPassword("secret", {3, 2, 1}));
  EXPECT_NE(HashPassword("secret", kSalt), HashPassword("secreu", kSalt));
}

TEST(PasswordTest, VerifyTable) {
  // The cut falls at 20: below, the first 20 letters are accepted and 19 are not, and 26 capitals
  // match because their first 20 letters are the same.
  const QString long_password = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  const struct {
    QString stored_from;
    QString typed;
    bool accepted;
  } cases[] = {
      {"secret", "secret", true},
      {"secret", "SECRET", true},  // case-insensitive both ways
      {"SeCrEt", "sEcReT", true},
      {"secret", "secret  ", true},  // trailing blanks are padding
      {"secret", " secret", true},   // blanks around it never count: log-in trims
      {" secret", "secret", true},
      {"se cret", "secret", false},  // blanks inside do
      {"secret", "secre", false},
      {"secret", "secrets", false},
      {"secret", "", false},
      {"", "", true},
      {"", "x", false},
      {long_password, long_password, true},  // cut to 20
      {long_password, long_password.left(20), true},
      {long_password, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", true},
      {long_password, long_password.left(19), false},
      {"caf\u00e9", "CAF\u00c9", true},
  };
  for (const auto& c : cases) {
    const QString stored = HashPassword(c.stored_from);
    EXPECT_EQ(VerifyPassword(c.typed, stored), c.accepted)
        << "stored from '" << c.stored_from.toStdString() << "', typed '" << c.typed.toStdString()
        << "'";
  }
}

TEST(PasswordTest, BlankStoredValueIsTheEmptyPassword) {
  for (const QString& stored : {QString(), QString(""), QString(20, QLatin1Char(' '))}) {
    EXPECT_TRUE(VerifyPassword("", stored));
    EXPECT_TRUE(VerifyPassword("   ", stored));
    EXPECT_FALSE(VerifyPassword("a", stored));
  }
}

TEST(PasswordTest, DamagedOrForeignStoredValuesAcceptNothing) {
  const QString good = HashPassword("secret", kSalt);
  QString flipped_digest = good;
  // Position 19 is the last digest character. Choosing between A and B guarantees a real change
  // whatever stood there. Position 2, changed below in the same way, lies in the salt, so the
  // digest no longer belongs to it.
  flipped_digest[19] = flipped_digest[19] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  QString flipped_salt = good;
  flipped_salt[2] = flipped_salt[2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  const QString lower = good.toLower();  // a column that folded the case
  // The plain SECRET entries would pass if a value without the marker were compared as text;
  // padding one to 20 rules out a test by length alone.
  for (const QString& stored :
       {flipped_digest, flipped_salt, lower, good.left(19), good + "x", "#" + good.mid(1),
        QString("SECRET"), QString("SECRET").leftJustified(20), good.left(19) + "*"}) {
    EXPECT_FALSE(VerifyPassword("secret", stored)) << stored.toStdString();
    // A damaged value must not be treated like a blank one, which would let the empty password in.
    EXPECT_FALSE(VerifyPassword("", stored)) << stored.toStdString();
  }
  EXPECT_FALSE(IsPasswordHash(good.left(19) + "*"));
  EXPECT_TRUE(VerifyPassword("secret", good + "   "));  // the column's padding
}

}  // namespace
}  // namespace core
