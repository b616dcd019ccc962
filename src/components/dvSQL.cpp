/*
 * Collects query conditions as text lines and joins them into one SELECT statement, keeping a
 * readable line beside most conditions. The adding operations write each text value as a
 * double-quoted literal and append to Where and Criteria; GenerateSQL then puts the clauses in SQL
 * order and converts the quotes where the back end needs it. The table type and the driver name
 * decide the form of dates and wildcards, so both must be set before conditions are added. The
 * sort choices live apart from the clause lists and survive ClearSQL.
 */
#include "components/dvSQL.h"

#include <QComboBox>
#include <QRegularExpression>

namespace components {

namespace {

const QChar kDouble = u'"';
const QChar kSingle = u'\'';

// Value as the inside of a "..." literal: every " doubled.
QString Escaped(const QString& value) {
  // Works on a copy because replace() changes the string in place; the value 5" comes out as 5"".
  QString out = value;
  return out.replace(kDouble, QStringLiteral("\"\""));
}

QString DoubleQuoted(const QString& value) { return kDouble + Escaped(value) + kDouble; }

bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

// The readable date form of the criteria lines, e.g. 7 Mar 2000.
QString ReadableDate(const QDate& date) { return date.toString(u"d MMM yyyy"); }

// Turns a comparison operator into words for a date criterion; an operator not listed here is
// shown as it stands.
QString OperatorWords(const QString& op) {
  if (op == QLatin1String(">=")) return QStringLiteral("on or after");
  if (op == QLatin1String("<=")) return QStringLiteral("on or before");
  if (op == QLatin1String("<>")) return QStringLiteral("not on");
  if (op == QLatin1String("=")) return QStringLiteral("on");
  return op;
}

// Appends the clause `keyword` from `lines`: the keyword, one blank and the
// first line, then each further line, prefixed with `joiner`.
void AddClause(QStringList* sql, const QString& keyword, const QStringList& lines,
               const QString& joiner) {
  // An empty list writes no keyword at all, so unused clauses vanish from the statement. Two Where
  // lines A and B give "WHERE A" and "AND B" as separate lines.
  if (lines.isEmpty()) return;
  sql->append(keyword + u' ' + lines.first());
  for (qsizetype i = 1; i < lines.size(); ++i) sql->append(joiner + lines.at(i));
}

// Index just past the '...' literal opening at `start` ('' inside stands for ');
// the line's length when it is not closed.
qsizetype EndOfSingleLiteral(const QString& line, qsizetype start) {
  // For 'O''Brien' opening at 0, the quote at 2 is followed by another, so both are skipped; the
  // quote at 9 stands alone and the result is 10.
  qsizetype i = start + 1;
  while (i < line.size()) {
    if (line.at(i) != kSingle) {
      ++i;
    } else if (i + 1 < line.size() && line.at(i + 1) == kSingle) {
      i += 2;
    } else {
      return i + 1;
    }
  }
  return line.size();
}

// Reads the "..." literal opening at `start` ("" inside stands for ") into
// *value; returns the index just past it, or -1 when it is not closed.
qsizetype ReadDoubleLiteral(const QString& line, qsizetype start, QString* value) {
  qsizetype i = start + 1;
  while (i < line.size()) {
    const QChar c = line.at(i);
    if (c != kDouble) {
      value->append(c);
      ++i;
    } else if (i + 1 < line.size() && line.at(i + 1) == kDouble) {
      value->append(kDouble);
      i += 2;
    } else {
      return i + 1;
    }
  }
  // Unlike EndOfSingleLiteral, this reports a missing closing quote, since the caller must then
  // treat the text differently; what was gathered in *value is of no use in that case.
  return -1;
}

}  // namespace

TdvSQL::TdvSQL(QObject* owner) : QObject(owner) {}

TdvSQL::~TdvSQL() { ClearSQL(); }

QComboBox* TdvSQL::SequenceComboBox() const { return sequence_combo_.data(); }

void TdvSQL::SetSequenceCombo(QComboBox* combo) {
  // Returning early for the same combo keeps the user's current selection, which a refill would
  // reset to the first entry.
  if (combo == sequence_combo_.data()) return;
  if (QComboBox* old = sequence_combo_.data()) {
    old->setCurrentIndex(-1);
    old->clear();
  }
  sequence_combo_ = combo;
  if (!combo) return;
  combo->clear();
  combo->addItems(SequenceDescription);
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

void TdvSQL::ClearSQL() {
  Columns.clear();
  From.clear();
  Where.clear();
  Having.clear();
  OrderBy.clear();
  GroupBy.clear();
  SQL.clear();
  OverrideSQL.clear();
  Criteria.clear();
}

// Scans the line once and copies single-quoted literals whole, so a double quote inside one is not
// taken for an opening quote. Name = "O'Brien" becomes Name = 'O''Brien'. A line already converted
// passes through unchanged, which lets GenerateSQL run again on the same Where list.
QString TdvSQL::ConvertLiterals(const QString& line) const {
  QString out;
  out.reserve(line.size());
  qsizetype i = 0;
  while (i < line.size()) {
    const QChar c = line.at(i);
    if (c == kSingle) {
      const qsizetype end = EndOfSingleLiteral(line, i);
      out += line.mid(i, end - i);
      i = end;
    } else if (c == kDouble) {
      QString value;
      const qsizetype end = ReadDoubleLiteral(line, i, &value);
      if (end < 0) {  // not closed: the quotes are only swapped
        out += line.mid(i).replace(kDouble, kSingle);
        break;
      }
      out += kSingle + value.replace(kSingle, QStringLiteral("''")) + kSingle;
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void TdvSQL::GenerateSQL() {
  SQL.clear();
  if (!OverrideSQL.isEmpty()) {
    SQL = OverrideSQL;
    // SQL is a separate copy by now, so the leading blank does not reach OverrideSQL and does not
    // pile up over repeated calls.
    SQL.first().prepend(u' ');
    return;
  }
  if (Columns.isEmpty()) {
    SQL.append(QStringLiteral("SELECT *"));
  } else {
    AddClause(&SQL, QStringLiteral("SELECT"), Columns, QString());
  }
  if (TableType == dvttAdvantage) {
    // The converted text replaces the Where line itself, so callers reading Where afterwards see
    // single-quoted literals.
    for (QString& line : Where) line = ConvertLiterals(line);
  }
  AddClause(&SQL, QStringLiteral("FROM"), From, QString());
  AddClause(&SQL, QStringLiteral("WHERE"), Where, QStringLiteral("AND "));
  AddClause(&SQL, QStringLiteral("GROUP BY"), GroupBy, QString());
  AddClause(&SQL, QStringLiteral("HAVING"), Having, QStringLiteral("AND "));
  const QComboBox* combo = sequence_combo_.data();
  // The chosen sort text is stored in OrderBy and stays there. A later change in the combo
  // therefore takes effect only once OrderBy has been emptied, for instance by ClearSQL.
  if (OrderBy.isEmpty() && combo && !Sequence.isEmpty()) {
    const int index = combo->currentIndex();
    // The index is -1 when nothing is selected, and the combo's items can differ in number from
    // Sequence, so both ends are checked.
    if (index >= 0 && index < Sequence.size()) OrderBy.append(Sequence.at(index));
  }
  AddClause(&SQL, QStringLiteral("ORDER BY"), OrderBy, QString());
}

void TdvSQL::Add(const QString& Value, const QString& Caption, const QString& FieldName) {
  if (IsBlank(Value)) return;
  // Either wildcard character turns the comparison into LIKE. Where the driver is not Access, Smi*
  // for a column NAME gives NAME LIKE "Smi%", and its criteria line ends in "contains Smi".
  if (Value.contains(u'*') || Value.contains(u'%')) {
    Where.append(FieldName + QStringLiteral(" LIKE ") + DoubleQuoted(AsteriskToLikeStr(Value)));
    Criteria.append(Caption + QStringLiteral(" contains ") + RemoveAsterisks(Value));
  } else {
    Where.append(FieldName + QStringLiteral(" = ") + DoubleQuoted(Value));
    Criteria.append(Caption + QStringLiteral(" = ") + Value);
  }
}

void TdvSQL::AddDate(const QDate& Date, const QString& Caption, const QString& FieldName,
                     const QString& Operator) {
  // The arg() overload taking several strings fills all places in one pass, so a % sequence inside
  // a caption or field name is not replaced again.
  Where.append(QStringLiteral("%1 %2 %3").arg(FieldName, Operator, DateToSQLStr(Date)));
  Criteria.append(
      QStringLiteral("%1 %2 %3").arg(Caption, OperatorWords(Operator), ReadableDate(Date)));
}

void TdvSQL::AddDateRange(const QDate& StartDate, const QDate& EndDate, const QString& Caption,
                          const QString& FieldName) {
  Where.append(QStringLiteral("%1 BETWEEN %2 AND %3")
                   .arg(FieldName, DateToSQLStr(StartDate), DateToSQLStr(EndDate)));
  Criteria.append(QStringLiteral("%1 is between %2 and %3")
                      .arg(Caption, ReadableDate(StartDate), ReadableDate(EndDate)));
}

void TdvSQL::AddRange(const QString& LowValue, const QString& HighValue, const QString& Caption,
                      const QString& FieldName) {
  AddRange(LowValue, HighValue, Caption, FieldName, QString());
}

// A low value alone means equality, not "from here up": low A with a blank high gives = "A", while
// a blank low with high M gives <= "M". With both blank nothing is written, and OrCondition is
// dropped too.
void TdvSQL::AddRange(const QString& LowValue, const QString& HighValue, const QString& Caption,
                      const QString& FieldName, const QString& OrCondition) {
  const bool low = !IsBlank(LowValue);
  const bool high = !IsBlank(HighValue);
  QString condition;
  if (low && high) {
    condition = FieldName + QStringLiteral(" BETWEEN ") + DoubleQuoted(LowValue) +
                QStringLiteral(" AND ") + DoubleQuoted(HighValue);
    Criteria.append(QStringLiteral("%1 is between %2 and %3").arg(Caption, LowValue, HighValue));
  } else if (low) {
    condition = FieldName + QStringLiteral(" = ") + DoubleQuoted(LowValue);
    Criteria.append(Caption + QStringLiteral(" = ") + LowValue);
  } else if (high) {
    condition = FieldName + QStringLiteral(" <= ") + DoubleQuoted(HighValue);
    Criteria.append(Caption + QStringLiteral(" is less than or equal to ") + HighValue);
  } else {
    return;
  }
  // The parentheses keep the OR inside this one condition; without them the AND that joins the
  // Where lines would bind tighter and change the meaning.
  if (!OrCondition.isEmpty()) condition = QStringLiteral("(%1 OR %2)").arg(condition, OrCondition);
  Where.append(condition);
}

void TdvSQL::AddRangeNumeric(const QString& LowValue, const QString& HighValue,
                             const QString& /*Caption*/, const QString& FieldName) {
  // A bound that fails the number test is treated as missing: low abc with high 10 gives <= 10.
  // Accepted bounds are written exactly as typed, without quotes.
  const bool low = !IsBlank(LowValue) && IsNumber(LowValue);
  const bool high = !IsBlank(HighValue) && IsNumber(HighValue);
  if (low && high) {
    Where.append(QStringLiteral("%1 BETWEEN %2 AND %3").arg(FieldName, LowValue, HighValue));
  } else if (low) {
    Where.append(QStringLiteral("%1 = %2").arg(FieldName, LowValue));
  } else if (high) {
    Where.append(QStringLiteral("%1 <= %2").arg(FieldName, HighValue));
  }
}

void TdvSQL::AddNumeric(const QString& Value, const QString& Caption, const QString& FieldName,
                        const QString& DisplayValue) {
  if (Value.isEmpty() || !IsNumber(Value)) return;
  Where.append(QStringLiteral("%1 = %2").arg(FieldName, Value));
  Criteria.append(QStringLiteral("%1 = %2").arg(Caption, DisplayValue));
}

void TdvSQL::AddMultiItems(const QStringList& items, const QString& FieldName, bool quoted) {
  if (items.isEmpty()) return;
  QStringList written;
  written.reserve(items.size());
  for (const QString& item : items) written.append(quoted ? DoubleQuoted(item) : item);
  // 50 items still make an OR chain; the 51st switches the whole list to IN.
  if (written.size() > kMaxOrItems) {
    Where.append(FieldName + QStringLiteral(" IN (") + written.join(u',') + u')');
    return;
  }
  const QString equals = FieldName + u'=';
  // The field name is part of the separator, so items 1, 2 and 3 for field F give (F=1 OR F=2 OR
  // F=3). The outer parentheses keep the chain together among the AND-joined lines.
  Where.append(u'(' + equals + written.join(QStringLiteral(" OR ") + equals) + u')');
}

void TdvSQL::AddMulti(const QStringList& List, const QString& /*Caption*/,
                      const QString& FieldName) {
  AddMultiItems(List, FieldName, true);
}

void TdvSQL::AddMultiNumeric(const QStringList& List, const QString& /*Caption*/,
                             const QString& FieldName) {
  QStringList numbers;
  for (const QString& item : List) {
    // Filtering comes before the empty-list check in AddMultiItems, so a list without a single
    // number adds no condition.
    if (IsNumber(item)) numbers.append(item);
  }
  AddMultiItems(numbers, FieldName, false);
}

void TdvSQL::AddSequence(const QString& Description, const QString& OrderByText) {
  // The two lists must grow together, because the combo's index into the descriptions is used to
  // pick from Sequence. The combo is filled only in SetSequenceCombo, so choices added after that
  // call do not appear in it.
  Sequence.append(OrderByText);
  SequenceDescription.append(Description);
}

void TdvSQL::ClearSequence() {
  Sequence.clear();
  SequenceDescription.clear();
}

QString TdvSQL::DriverName() const {
  // Calling an empty std::function throws, so a missing provider is answered with an empty name,
  // which IsAccess reads as not Access.
  if (!driver_name_) return QString();
  return driver_name_(IsBlank(DataBaseName) ? QString() : DataBaseName).trimmed().toUpper();
}

QString TdvSQL::DateToSQLStr(const QDate& Date) const {
  // 7 March 2000 becomes "2000-03-07" for Advantage, "07/03/2000" for InterBase, and #03/07/2000#
  // or "03/07/2000" for the others, depending on whether the driver is Access. The Advantage form
  // gets its single quotes later, when GenerateSQL converts the Where lines.
  switch (TableType) {
    case dvttAdvantage:
      return kDouble + Date.toString(u"yyyy-MM-dd") + kDouble;
    case dvttInterBaseExpress:  // the system's short date format, dd/mm/yyyy
      return kDouble + Date.toString(u"dd/MM/yyyy") + kDouble;
    case dvttBDE:
    case dvttADOExpress:
      break;
  }
  const QString us = Date.toString(u"MM/dd/yyyy");
  if (IsAccess()) return u'#' + us + u'#';
  return kDouble + us + kDouble;
}

QString TdvSQL::AsteriskToLikeStr(const QString& Value) const {
  const QChar wildcard = IsAccess() ? u'*' : u'%';
  QString out = Value;
  // One of the two replacements changes nothing, because the wildcard is itself * or %; their
  // order therefore does not matter.
  out.replace(u'*', wildcard);
  out.replace(u'%', wildcard);
  return out;
}

QString TdvSQL::RemoveAsterisks(const QString& Value) {
  QString out = Value;
  return out.remove(u'*');
}

bool TdvSQL::IsNumber(const QString& text) {
  // Numeric values go into the statement unquoted, so this pattern must match the whole text. It
  // takes 12, 12., .5 and -1e3, and refuses an empty text, a lone point and 1,5. Being static, it
  // is built once.
  static const QRegularExpression number(
      QStringLiteral(R"(^\s*[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?\s*$)"));
  return number.match(text).hasMatch();
}

}  // namespace components
