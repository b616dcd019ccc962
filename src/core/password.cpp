/*
 * Turns a typed password into salted text of fixed length and checks typed text against it.
 * Hashing and checking both pass through NormalisePassword and DigestText, so a change to either
 * one makes existing stored values stop matching. The salt travels inside the stored text, and
 * VerifyPassword reads it back from there to repeat the same derivation.
 */
#include "core/password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

#include "data/errors.h"

namespace core {
namespace {

constexpr int kSaltChars = 4;     // base64 of the 3-byte salt
constexpr int kDigestChars = 15;  // 90 bits of the digest
constexpr int kDigestBytes = 12;  // base64 of 12 bytes is 16 characters; the first 15 are kept
static_assert(1 + kSaltChars + kDigestChars == kStoredPasswordLength);

bool IsBase64Char(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
         u == '/';
}

QString TrimRight(const QString& text) {
  int end = int(text.size());
  while (end > 0 && text[end - 1] == QLatin1Char(' ')) --end;
  return text.left(end);
}

// The 15 digest characters for `password` (already normalised) and `salt`;
// empty when the hash fails.
QByteArray DigestText(const QString& password, const std::array<uint8_t, 3>& salt) {
  const QByteArray bytes = password.toUtf8();
  unsigned char digest[32];
  if (PKCS5_PBKDF2_HMAC(bytes.constData(), int(bytes.size()), salt.data(), int(salt.size()),
                        kPasswordIterations, EVP_sha256(), int(sizeof digest), digest) != 1)
    return {};
  QByteArray text =
      QByteArray(reinterpret_cast<const char*>(digest), kDigestBytes).toBase64().left(kDigestChars);
  OPENSSL_cleanse(digest, sizeof digest);
  return text;
}

QString Pack(const std::array<uint8_t, 3>& salt, const QByteArray& digest_text) {
  const QByteArray salt_text =
      QByteArray(reinterpret_cast<const char*>(salt.data()), int(salt.size())).toBase64();
  return QString(QLatin1Char(kPasswordMarker)) + QString::fromLatin1(salt_text) +
         QString::fromLatin1(digest_text);
}

}  // namespace

// Upper-casing comes before the cut because it can lengthen the text (ß becomes SS). The second
// trim matters when the cut lands just after a blank: 19 letters, a blank and one more letter are
// cut to 20 characters ending in that blank, which leaves 19.
QString NormalisePassword(const QString& password) {
  return TrimRight(password.toUpper().trimmed().left(kStoredPasswordLength));
}

QString HashPassword(const QString& password) {
  std::array<uint8_t, 3> salt{};
  if (RAND_bytes(salt.data(), int(salt.size())) != 1)
    throw data::EDatabaseError(QStringLiteral("No random source for the password salt"));
  return HashPassword(password, salt);
}

QString HashPassword(const QString& password, const std::array<uint8_t, 3>& salt) {
  const QByteArray digest_text = DigestText(NormalisePassword(password), salt);
  if (digest_text.size() != kDigestChars)
    throw data::EDatabaseError(QStringLiteral("The password could not be hashed"));
  return Pack(salt, digest_text);
}

bool IsPasswordHash(const QString& stored) {
  // The length is tested first, so an empty text never reaches stored[0].
  if (stored.size() != kStoredPasswordLength || stored[0] != QLatin1Char(kPasswordMarker))
    return false;
  for (int i = 1; i < kStoredPasswordLength; ++i)
    if (!IsBase64Char(stored[i])) return false;
  return true;
}

bool VerifyPassword(const QString& typed, const QString& stored) {
  const QString value = TrimRight(stored);
  // An all-blank column arrives here empty after the trim; typed blanks normalise to empty too and
  // match it.
  if (value.isEmpty()) return NormalisePassword(typed).isEmpty();
  if (!IsPasswordHash(value)) return false;
  const QByteArray salt_bytes = QByteArray::fromBase64(value.mid(1, kSaltChars).toLatin1());
  if (salt_bytes.size() != 3) return false;
  const std::array<uint8_t, 3> salt{uint8_t(salt_bytes[0]), uint8_t(salt_bytes[1]),
                                    uint8_t(salt_bytes[2])};
  const QByteArray expected = value.mid(1 + kSaltChars).toLatin1();
  const QByteArray actual = DigestText(NormalisePassword(typed), salt);
  // The size test comes first: a failed derivation leaves actual empty, and it is refused here
  // instead of being compared over 15 bytes. CRYPTO_memcmp takes the same time wherever the first
  // difference lies.
  return actual.size() == expected.size() &&
         CRYPTO_memcmp(actual.constData(), expected.constData(), size_t(expected.size())) == 0;
}

}  // namespace core
