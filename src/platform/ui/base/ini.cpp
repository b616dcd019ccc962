/*
 * Keeps an INI file in memory as a list of lines, each holding its raw text plus the section, key
 * or value parsed from it. Reads search that list through FindSection and FindKey and don't touch
 * the disk. Writes go through Rewrite, which parses the file afresh, lets a small lambda edit the
 * new list, saves it and then adopts it as the object's contents. Because Save writes the raw
 * text, an edit must keep a line's text and its parsed fields in step.
 */
#include "ui/base/ini.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace ui {

namespace {

QString Decode(QByteArray bytes) {
  // The byte order mark is dropped before either decoding, or the first line would not start with
  // "[" under the Latin-1 fallback. Save does not put it back.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  // One invalid sequence switches the whole text to Latin-1, not just the bad bytes. The next
  // successful write then stores the file as UTF-8.
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

}  // namespace

IniFile::IniFile(const QString& file_name) : file_name_(file_name) { Reload(); }

void IniFile::Reload() {
  QFile file(file_name_);
  if (file.open(QIODevice::ReadOnly)) {
    lines_ = Parse(file.readAll(), &crlf_);
  } else {
    lines_.clear();
    crlf_ = false;
  }
}

std::vector<IniFile::Line> IniFile::Parse(const QByteArray& bytes, bool* crlf) {
  std::vector<Line> lines;
  *crlf = bytes.contains("\r\n");
  QStringList texts = Decode(bytes).split(QLatin1Char('\n'));
  // A final line break does not start another line.
  if (!texts.isEmpty() && texts.last().isEmpty()) texts.removeLast();
  for (QString& text : texts) {
    // Splitting on LF leaves the CR of a CRLF pair at the end of the text. One such pair anywhere
    // sets *crlf, so a file with mixed breaks is rewritten with CRLF throughout.
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    Line line;
    line.text = text;
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
      int close = trimmed.indexOf(QLatin1Char(']'));
      line.kind = Line::kSection;
      // For "[ Main ] x" the bracket is at 7, so mid(1, 6) gives " Main " and the trim "Main"; the
      // rest is ignored. Without a "]" the length -1 takes everything after the "[".
      line.section = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
    } else if (!trimmed.startsWith(QLatin1Char(';')) && trimmed.contains(QLatin1Char('='))) {
      // Splitting at the first "=" lets a value hold more of them: "a = b=c" gives key "a" and
      // value "b=c".
      int equals = trimmed.indexOf(QLatin1Char('='));
      line.kind = Line::kKey;
      line.key = trimmed.left(equals).trimmed();
      line.value = trimmed.mid(equals + 1).trimmed();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int IniFile::FindSection(const std::vector<Line>& lines, const QString& section) {
  const QString name = section.trimmed();  // as Parse stores it
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::kSection && SameName(lines[i].section, name)) return int(i);
  }
  return -1;
}

int IniFile::FindKey(const std::vector<Line>& lines, int start, const QString& key) {
  const QString name = key.trimmed();  // as Parse stores it
  // The search ends at the next header, so keys under a later section of the same name are not
  // found, nor are keys above the first header.
  for (size_t i = size_t(start) + 1; i < lines.size(); ++i) {
    if (lines[i].kind == Line::kSection) break;
    if (lines[i].kind == Line::kKey && SameName(lines[i].key, name)) return int(i);
  }
  return -1;
}

// The pointer refers into lines_ and is valid until Reload or a write replaces the list.
const IniFile::Line* IniFile::Find(const QString& section, const QString& key) const {
  int start = FindSection(lines_, section);
  if (start < 0) return nullptr;
  int at = FindKey(lines_, start, key);
  return at < 0 ? nullptr : &lines_[size_t(at)];
}

// --- reads

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const Line* line = Find(section, key);
  return line ? line->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const Line* line = Find(section, key);
  if (!line) return def;
  bool ok = false;
  // Text that is empty, has other characters in it or exceeds the range of int clears ok and
  // yields the default.
  int value = line->value.toInt(&ok, 10);
  return ok ? value : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  const Line* line = Find(section, key);
  if (!line) return def;
  if (SameName(line->value, QStringLiteral("true"))) return true;
  if (SameName(line->value, QStringLiteral("false"))) return false;
  bool ok = false;
  int value = line->value.toInt(&ok, 10);
  return ok ? value != 0 : def;
}

QDate IniFile::ReadDate(const QString& section, const QString& key, const QDate& def) const {
  const Line* line = Find(section, key);
  if (!line) return def;
  QDate date = ParseDate(line->value);
  return date.isValid() ? date : def;
}

bool IniFile::SectionExists(const QString& section) const {
  return FindSection(lines_, section) >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
  return Find(section, key) != nullptr;
}

QStringList IniFile::ReadSections() const {
  QStringList names;
  for (const Line& line : lines_) {
    if (line.kind != Line::kSection) continue;
    bool seen = false;
    // Sections differing only in case are listed once, in the first spelling. ReadSection, by
    // contrast, lists a repeated key each time it occurs.
    for (const QString& name : names) seen = seen || SameName(name, line.section);
    if (!seen) names.append(line.section);
  }
  return names;
}

QStringList IniFile::ReadSection(const QString& section) const {
  QStringList keys;
  int start = FindSection(lines_, section);
  if (start < 0) return keys;
  for (size_t i = size_t(start) + 1; i < lines_.size() && lines_[i].kind != Line::kSection; ++i) {
    if (lines_[i].kind == Line::kKey) keys.append(lines_[i].key);
  }
  return keys;
}

// --- writes

bool IniFile::Writable(const QString& section, const QString& key) {
  // What Parse would read back otherwise: a section ends at its first ']', a
  // key at its first '=', and a line starting with ';' or '[' is no key.
  const QString name = key.trimmed();
  // Line breaks are looked for in the untrimmed names, so a trailing one is refused even though
  // trimming would remove it.
  return !HasLineBreak(section) && !HasLineBreak(key) && !section.contains(QLatin1Char(']')) &&
         !name.isEmpty() && !name.contains(QLatin1Char('=')) &&
         !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('['));
}

template <typename Edit>
bool IniFile::Rewrite(Edit edit) {
  // The work is done on local copies so that a failed Save leaves lines_ and crlf_ as they were. A
  // file that does not exist yet starts as an empty list with LF breaks.
  std::vector<Line> lines;
  bool crlf = false;
  QFile file(file_name_);
  if (file.open(QIODevice::ReadOnly)) lines = Parse(file.readAll(), &crlf);
  // Closed before Save because Windows can refuse to replace a file that is still open.
  file.close();
  // An edit returning false skips the save, yet the object still takes over the freshly read
  // contents.
  if (!edit(lines)) {  // nothing to change
    lines_ = std::move(lines);
    crlf_ = crlf;
    return true;
  }
  if (!Save(lines, crlf)) return false;
  lines_ = std::move(lines);
  crlf_ = crlf;
  return true;
}

bool IniFile::Save(const std::vector<Line>& lines, bool crlf) const {
  const QString folder = QFileInfo(file_name_).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  const char* eol = crlf ? "\r\n" : "\n";
  QByteArray bytes;
  for (const Line& line : lines) {
    bytes += line.text.toUtf8();
    // The last line gets a break too, which Parse drops again, so repeated writes don't add blank
    // lines at the end.
    bytes += eol;
  }
  QSaveFile out(file_name_);
  // On a folder where a temporary file cannot be made beside the target,
  // write in place rather than fail.
  out.setDirectWriteFallback(true);
  if (!out.open(QIODevice::WriteOnly)) return false;
  if (out.write(bytes) != bytes.size()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

bool IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  if (!Writable(section, key) || HasLineBreak(value)) return false;
  return Rewrite([&](std::vector<Line>& lines) {
    Line line;
    line.kind = Line::kKey;
    line.key = key.trimmed();
    // The stored value is trimmed to match what Parse would return, while the text keeps the
    // caller's blanks: " a " is written as "Key= a " and reads as "a".
    line.value = value.trimmed();
    line.text = line.key + QLatin1Char('=') + value;
    int start = FindSection(lines, section);
    if (start < 0) {
      // Puts one blank line before the new section unless the file is empty or already ends in
      // one.
      if (!lines.empty() && !lines.back().text.trimmed().isEmpty()) lines.push_back(Line{});
      Line header;
      header.kind = Line::kSection;
      header.section = section.trimmed();
      header.text = QLatin1Char('[') + header.section + QLatin1Char(']');
      lines.push_back(std::move(header));
      lines.push_back(std::move(line));
      return true;
    }
    int at = FindKey(lines, start, key);
    if (at >= 0) {
      line.key = lines[size_t(at)].key;  // keep the spelling in the file
      // The line is rebuilt from key and value, so any indentation or blanks around the "=" are
      // lost: " Key = 1" becomes "Key=2".
      line.text = line.key + QLatin1Char('=') + value;
      lines[size_t(at)] = std::move(line);
      return true;
    }
    // Starts just below the header and moves past each key found, so trailing blanks and comments
    // stay after the new key. With the header at 0, a key at 1, a blank at 2 and the next header
    // at 3, the key goes in at 2.
    size_t insert = size_t(start) + 1;
    for (size_t i = insert; i < lines.size() && lines[i].kind != Line::kSection; ++i) {
      if (lines[i].kind == Line::kKey) insert = i + 1;
    }
    lines.insert(lines.begin() + std::ptrdiff_t(insert), std::move(line));
    return true;
  });
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::WriteDate(const QString& section, const QString& key, const QDate& value) {
  // An invalid date is stored as an empty value: the key then exists, but ReadDate returns its
  // default.
  return WriteString(section, key, DateText(value));
}

bool IniFile::DeleteKey(const QString& section, const QString& key) {
  return Rewrite([&](std::vector<Line>& lines) {
    int start = FindSection(lines, section);
    int at = start < 0 ? -1 : FindKey(lines, start, key);
    if (at < 0) return false;
    // Removes the first match; a later duplicate in the section then becomes the one that reads
    // find.
    lines.erase(lines.begin() + at);
    return true;
  });
}

bool IniFile::EraseSection(const QString& section) {
  return Rewrite([&](std::vector<Line>& lines) {
    int start = FindSection(lines, section);
    if (start < 0) return false;
    size_t end = size_t(start) + 1;
    while (end < lines.size() && lines[end].kind != Line::kSection) ++end;
    lines.erase(lines.begin() + start, lines.begin() + std::ptrdiff_t(end));
    return true;
  });
}

QString IniFile::DateText(const QDate& date) {
  return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QDate IniFile::ParseDate(const QString& text) {
  // One-letter day and month fields accept one or two digits, so a hand-typed 5/3/2024 gives 5
  // March just like the 05/03/2024 that DateText writes.
  return QDate::fromString(text.trimmed(), QStringLiteral("d/M/yyyy"));
}

}  // namespace ui
