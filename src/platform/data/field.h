// Field: one column of a data set, read and written through its data set.
//
// Kinds: a data field is a column of the table or query result; a calculated
// field is computed by the data set's OnCalcFields handler; a lookup field
// takes LookupResultField of the row of LookupDataSet whose LookupKeyFields
// equal this row's KeyFields. Calculated and lookup fields are computed
// whenever a row is fetched or a data field of the current row changes, so a
// lookup follows its key field while a new row is still unposted.
//
// Values (AsVariant) by DataType: kString, kMemo -> QString (a C field's text
// without trailing blanks); kInteger -> qlonglong; kFloat -> double; kDate ->
// QDate; kBoolean -> bool; kBlob -> QByteArray. A blank column reads as null
// (IsNull, an invalid QVariant); the typed getters then give "", 0, 0.0, a null
// QDate, false, empty bytes. Conversions between the types follow the classic
// rules: AsString of a date is "dd/mm/yyyy", AsBoolean of a text is true when
// it starts with Y or T (any case), SetAsBoolean of a text writes "Y" or "N",
// a number text that does not parse is an Exception naming the field.
//
// Assignment (every setter, from code or a control): the data set must be in
// edit or insert state and the field writable. Then, in this order: the value
// is stored; OnValidate runs (it sees the new value; when a handler throws, the
// old value is put back and the exception propagates); the data set is marked
// modified; calculated and lookup fields are recomputed; OnChange runs; the
// data set's sources get a notice for this field. Handlers are re-entrant: a
// validator that assigns another field runs that field's whole sequence first.
// Inside OnCalcFields only calculated and lookup fields may be assigned, and
// nothing but the value is stored. Assigning a lookup field looks the value up
// in LookupResultField and assigns the key it belongs to (single key fields).
//
// Ownership: the data set creates and owns its fields; a Field* stays valid
// while its data set lives (fields made at Open for undeclared columns go when
// a later Open no longer has the column). Thread-safety: none.
// Failure: EDatabaseError (closed data set, not editing, read-only field),
// Exception (value that does not convert), whatever a handler throws.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

#include "data/event.h"

namespace data {

class DataSet;

enum class FieldType { kUnknown, kString, kInteger, kFloat, kDate, kBoolean, kMemo, kBlob };
enum class FieldKind { kData, kCalculated, kLookup };

class Field {
 public:
  Field(const Field&) = delete;
  Field& operator=(const Field&) = delete;
  ~Field();

  DataSet& OwnerDataSet() const { return *dataset_; }
  const QString& FieldName() const { return name_; }
  FieldType DataType() const { return type_; }
  FieldKind Kind() const { return kind_; }
  bool IsComputed() const { return kind_ != FieldKind::kData; }
  // Characters of a text column, digits of a number column, 8 for a date, 1 for a logical.
  int Size() const { return size_; }
  int Decimals() const { return decimals_; }
  // Position in the data set's field list.
  int Index() const;
  void SetIndex(int index);

  // --- presentation
  QString DisplayLabel() const { return label_.isEmpty() ? name_ : label_; }  // "~" = line break
  void SetDisplayLabel(const QString& label);
  int DisplayWidth() const;  // characters; Size for text, 10 otherwise, unless set
  void SetDisplayWidth(int width);
  const QString& DisplayFormat() const { return display_format_; }
  void SetDisplayFormat(const QString& format);
  const QString& EditFormat() const { return edit_format_; }
  void SetEditFormat(const QString& format) { edit_format_ = format; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  // Checked when posting: "Field '<label>' must have a value".
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }

  // --- lookup definition (lookup fields)
  DataSet* LookupDataSet() const { return lookup_dataset_; }
  const QString& KeyFields() const { return key_fields_; }  // "A;B"
  const QString& LookupKeyFields() const { return lookup_key_fields_; }
  const QString& LookupResultField() const { return lookup_result_field_; }

  // --- values of the current row
  bool IsNull() const;
  QVariant AsVariant() const;
  QString AsString() const;
  qint64 AsInteger() const;  // a float rounded to the nearest
  double AsFloat() const;
  QDate AsDate() const;
  bool AsBoolean() const;
  QByteArray AsBytes() const;  // blob bytes; the UTF-8 of a text
  // The value as shown: DisplayFormat applied (numbers and dates), "" for null.
  QString DisplayText() const;
  // The value as edited: EditFormat (else DisplayFormat) for numbers.
  QString EditText() const;

  void SetAsVariant(const QVariant& value);  // null clears
  void SetAsString(const QString& value);    // "" clears a non-text field
  void SetAsInteger(qint64 value);
  void SetAsFloat(double value);
  void SetAsDate(const QDate& value);  // a null date clears
  void SetAsBoolean(bool value);
  void SetAsBytes(const QByteArray& value);
  void Clear();
  // Blob streams.
  void LoadFromBytes(const QByteArray& bytes) { SetAsBytes(bytes); }
  QByteArray SaveToBytes() const { return AsBytes(); }

  // Several handlers each, run in the order added (event.h); see Assignment above.
  Event<Field&> OnValidate;
  Event<Field&> OnChange;

 private:
  friend class DataSet;
  Field(DataSet* dataset, QString name, FieldKind kind);

  DataSet* dataset_;
  QString name_;
  FieldKind kind_;
  FieldType type_ = FieldType::kUnknown;
  int size_ = 0;
  int decimals_ = 0;
  int column_ = -1;        // data fields: column of the table or result; computed: slot
  bool declared_ = false;  // made by the caller (kept across opens), not by Open
  bool bound_ = false;     // data fields: found in the structure at the last Open
  QString label_;
  int display_width_ = 0;
  QString display_format_;
  QString edit_format_;
  bool visible_ = true;
  bool read_only_ = false;
  bool required_ = false;
  DataSet* lookup_dataset_ = nullptr;
  QString key_fields_;
  QString lookup_key_fields_;
  QString lookup_result_field_;
};

}  // namespace data
