// IniFile: a Windows-style initialisation file of sections and keys.
//
//   ; comment
//   [Section]
//   Key=Value
//
// Sections and keys are matched without regard to letter case; the first of
// duplicate sections or keys wins. Values are kept verbatim apart from the
// blanks around them (as Windows trims them); nothing is quoted or escaped.
// A missing or unreadable file reads as empty. Text is read as UTF-8 (Latin-1
// when the bytes are not valid UTF-8) and written as UTF-8.
//
// The object holds the file's contents as read at construction (Reload reads
// again). Every write re-reads the file, changes that one key or section,
// and replaces the file atomically (a temporary file renamed over it), so it
// keeps what other programs wrote meanwhile, the order of lines, comments and
// blank lines. A new key goes after the last key of its section, a new section
// at the end of the file; the folder is created when missing.
//
// Typed values: integers as decimal text (the default when the text is not a
// whole number), Booleans written 1/0 and read from 1/0 or true/false (any
// case; other numbers are true when not 0), dates in the program's short date
// format dd/mm/yyyy.
//
// Thread-safety: none (one object per thread); several processes may write
// the same file, each write replacing one key. Failure: reads never fail;
// writes return false when the file cannot be written (the contents held are
// then unchanged). Nothing throws.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace ui {

class IniFile {
 public:
  explicit IniFile(const QString& file_name);

  const QString& FileName() const { return file_name_; }
  // Reads the file again (empty when it is missing).
  void Reload();

  // --- reads (`def` when the section or key is missing)
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& section, const QString& key, int def) const;
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  // `def` also when the text is not a valid dd/mm/yyyy date.
  QDate ReadDate(const QString& section, const QString& key, const QDate& def) const;

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // Names as written in the file, in file order.
  QStringList ReadSections() const;
  QStringList ReadSection(const QString& section) const;  // the keys of one section

  // --- writes (false, writing nothing, when the file could not be written or
  // when a name could not be read back: a name or value holding a line break,
  // a section holding "]", a key that is blank, holds "=" or starts with ";"
  // or "["). Names are trimmed, on writes as on reads.
  [[nodiscard]] bool WriteString(const QString& section, const QString& key, const QString& value);
  [[nodiscard]] bool WriteInteger(const QString& section, const QString& key, int value);
  [[nodiscard]] bool WriteBool(const QString& section, const QString& key, bool value);
  [[nodiscard]] bool WriteDate(const QString& section, const QString& key, const QDate& value);
  // Removes one key / a whole section; true when there was nothing to remove.
  [[nodiscard]] bool DeleteKey(const QString& section, const QString& key);
  [[nodiscard]] bool EraseSection(const QString& section);

  // The texts the typed writes store, for callers that build files themselves.
  static QString DateText(const QDate& date);   // dd/mm/yyyy, "" for a null date
  static QDate ParseDate(const QString& text);  // null when not dd/mm/yyyy

 private:
  struct Line {
    QString text;     // the line as in the file, without its line break
    QString section;  // [section] lines: the name
    QString key;      // key lines: the key, trimmed
    QString value;    // key lines: the value, trimmed
    enum Kind { kOther, kSection, kKey } kind = kOther;
  };

  static std::vector<Line> Parse(const QByteArray& bytes, bool* crlf);
  // Whether a key `key` of section `section` would read back as written.
  static bool Writable(const QString& section, const QString& key);
  // Index of the [section] line, or -1.
  static int FindSection(const std::vector<Line>& lines, const QString& section);
  // Index of the key line within the section starting at `start`, or -1.
  static int FindKey(const std::vector<Line>& lines, int start, const QString& key);
  // Re-reads the file, applies `edit` and writes it back; on success keeps the result.
  template <typename Edit>
  bool Rewrite(Edit edit);
  bool Save(const std::vector<Line>& lines, bool crlf) const;
  const Line* Find(const QString& section, const QString& key) const;

  QString file_name_;
  std::vector<Line> lines_;
  bool crlf_ = false;
};

}  // namespace ui
