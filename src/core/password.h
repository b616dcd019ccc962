// Stored passwords: the 20-character USERS.PASSWRD value is a salted
// PBKDF2-HMAC-SHA256 hash of the password, never a form that gives the
// password back.
//
// A password is normalised first: upper-cased, stripped of blanks around it
// (log-in trims what is typed) and cut to 20 characters, so passwords are
// case-insensitive, at most 20 characters long, and "abc", " abc" and "abc "
// are the same password.
//
// Stored form (exactly 20 printable ASCII characters):
//   [0]      '$'  marker of this scheme (PBKDF2-HMAC-SHA256, 20,000 rounds)
//   [1..4]   a random 3-byte salt in base64 (A-Z a-z 0-9 + /)
//   [5..19]  the first 90 bits of the 32-byte digest in base64
// The digest is computed over the UTF-8 bytes of the normalised password.
// The text is case-sensitive: code that stores it must not change its case.
// A blank stored value means the empty password.
//
// Thread-safety: the functions share no state (OpenSSL's random source is
// thread-safe). Failure: HashPassword throws data::EDatabaseError when the
// system's random source or the hash fails (it never returns a weak value);
// VerifyPassword never throws and refuses anything it cannot check.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

namespace core {

inline constexpr int kStoredPasswordLength = 20;  // USERS.PASSWRD, C 20
inline constexpr int kPasswordIterations = 20000;
inline constexpr char kPasswordMarker = '$';

// Upper case, at most 20 characters, no trailing blanks.
QString NormalisePassword(const QString& password);

// The stored form of `password` with a fresh random salt.
QString HashPassword(const QString& password);
// The same with a given salt (tests, and checking a stored value).
QString HashPassword(const QString& password, const std::array<uint8_t, 3>& salt);

// Whether `typed` is the password of the stored value `stored` (trailing
// blanks of `stored`, as the table pads them, are ignored). A blank `stored`
// accepts only the empty password; a value that is not of the form above
// (another scheme, damaged) accepts nothing.
bool VerifyPassword(const QString& typed, const QString& stored);

// Whether `stored` has the form of HashPassword (marker, length, alphabet).
bool IsPasswordHash(const QString& stored);

}  // namespace core
