// TdvSQL: a non-visual query builder. It assembles a SELECT statement from
// clause lists (Columns, From, Where, GroupBy, Having, OrderBy) and, beside it,
// readable criteria lines (Criteria) that a report prints under its title. It
// also keeps a list of sort choices, shows their names in a combo box and takes
// the ORDER BY text of the chosen one.
//
// Typical use: ClearSQL; fill the lists and call the adding operations (Add,
// AddNumeric, AddDateRange, ...); GenerateSQL; hand SQL to a query; print
// Criteria.
//
// Quoting: the adding operations write text values as "..." literals with every
// " inside doubled. GenerateSQL rewrites the Where lines in place for the back
// end: for dvttAdvantage each "..." literal becomes a '...' literal holding the
// same value (a ' inside is doubled); caller-written '...' literals and text
// outside literals are kept. Other back ends keep "..." literals. A second
// GenerateSQL gives the same statement. Numeric operations write only items
// that read as numbers (see AddNumeric). Lists of more than kMaxOrItems items
// are written as FieldName IN (...) so that long lists stay within SQL
// expression depth limits.
//
// Thread-safety: none; use from the GUI thread (it may drive a QComboBox).
// Ownership: the lists are value members (assigning copies). The sequence combo
// is not owned; it is watched with a QPointer and detaches itself when
// destroyed.
// Failure: none reported; the builder does not check the syntax it assembles. A
// blank or missing criterion adds nothing.
#pragma once

#include <functional>

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;

namespace components {

enum TDvSQLTableType { dvttBDE, dvttAdvantage, dvttADOExpress, dvttInterBaseExpress };

class TdvSQL : public QObject {
  Q_OBJECT

 public:
  // Driver name of the database engine's alias `alias` (blank: the engine's
  // first open database). An empty provider means the engine has no open
  // database, which is the program's normal state.
  using DriverNameProvider = std::function<QString(const QString& alias)>;

  // Lists of at most this many items are written as an OR chain in parentheses;
  // longer ones as FieldName IN (...).
  static constexpr int kMaxOrItems = 50;

  explicit TdvSQL(QObject* owner = nullptr);
  ~TdvSQL() override;

  // Clause lists; one clause line per item. Callers write their own commas in
  // Columns, From, GroupBy and OrderBy.
  QStringList Columns;  // empty means *
  QStringList From;
  QStringList Where;   // joined with AND
  QStringList Having;  // joined with AND
  QStringList OrderBy;
  QStringList GroupBy;
  QStringList OverrideSQL;          // when it has a line, the whole statement
  QString DataBaseName;             // engine alias for the BDE / ADO date and wildcard
  QStringList Sequence;             // ORDER BY text of each sort choice
  QStringList SequenceDescription;  // name of each sort choice, same index
  TDvSQLTableType TableType = dvttBDE;

  QStringList SQL;       // the generated statement
  QStringList Criteria;  // readable criteria lines

  // The combo that shows the sort choices, or null (also once it is destroyed).
  QComboBox* SequenceComboBox() const;
  // Another combo: the old one loses its selection and items; the new one gets
  // every SequenceDescription line and selects the first. The same combo again
  // does nothing. Not owned.
  void SetSequenceCombo(QComboBox* combo);

  void SetDriverNameProvider(DriverNameProvider provider) { driver_name_ = std::move(provider); }

  // Empties every list except Sequence and SequenceDescription.
  void ClearSQL();
  // Rebuilds SQL; converts the literals of Where for the back end (in place) and,
  // when OrderBy is empty, takes the chosen sort choice into OrderBy.
  void GenerateSQL();

  // Text column equal to Value, or LIKE when Value holds * or %; nothing when
  // Value is blank.
  void Add(const QString& Value, const QString& Caption, const QString& FieldName);
  // Date column compared with Operator (">=", "<=", "<>", "=", or any other).
  void AddDate(const QDate& Date, const QString& Caption, const QString& FieldName,
               const QString& Operator);
  void AddDateRange(const QDate& StartDate, const QDate& EndDate, const QString& Caption,
                    const QString& FieldName);
  // Text column in a range; either bound may be blank.
  void AddRange(const QString& LowValue, const QString& HighValue, const QString& Caption,
                const QString& FieldName);
  // The same condition OR-ed with OrCondition (caller-written SQL).
  void AddRange(const QString& LowValue, const QString& HighValue, const QString& Caption,
                const QString& FieldName, const QString& OrCondition);
  // Numeric column in a range; no criteria line. A bound that is not a number
  // counts as blank.
  void AddRangeNumeric(const QString& LowValue, const QString& HighValue, const QString& Caption,
                       const QString& FieldName);
  // Numeric equality; the criteria line shows DisplayValue. Nothing when Value
  // is empty or not a number.
  void AddNumeric(const QString& Value, const QString& Caption, const QString& FieldName,
                  const QString& DisplayValue);
  // Text column equal to any item; no criteria line; nothing for an empty list.
  void AddMulti(const QStringList& List, const QString& Caption, const QString& FieldName);
  // Numeric column equal to any item; items that are not numbers are skipped
  // (never written); nothing when no item is left.
  void AddMultiNumeric(const QStringList& List, const QString& Caption, const QString& FieldName);

  void AddSequence(const QString& Description, const QString& OrderByText);
  void ClearSequence();

  // The back end's date literal.
  QString DateToSQLStr(const QDate& Date) const;
  // Value with every * and % replaced by the wildcard.
  QString AsteriskToLikeStr(const QString& Value) const;
  // Value without its * characters (% stays).
  static QString RemoveAsterisks(const QString& Value);

  // Whether `text` reads as a number (blanks around allowed): what the numeric
  // operations write.
  static bool IsNumber(const QString& text);

 private:
  QString DriverName() const;  // trimmed, upper-cased; empty when no database
  bool IsAccess() const { return DriverName() == QLatin1String("MSACCESS"); }
  void AddMultiItems(const QStringList& items, const QString& FieldName, bool quoted);
  QString ConvertLiterals(const QString& line) const;

  QPointer<QComboBox> sequence_combo_;
  DriverNameProvider driver_name_;
};

}  // namespace components
