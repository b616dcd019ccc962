// Conversions between the layer's QVariant values and the engine's and the SQL
// layer's values (private to the data-set layer).
//
// Canonical values per FieldType are those of field.h. Text crosses to the
// engine as Windows-1252 bytes, to SQL as UTF-8.
// Plain functions: thread-safe. Coerce throws data::Exception for a value that
// does not convert; the engine writers throw EDatabaseError for the engine's
// refusals; everything else cannot fail.
#pragma once

#include <string>
#include <string_view>

#include <QDate>
#include <QString>
#include <QVariant>

#include "data/field.h"
#include "sql/sql.h"
#include "xbase/xbase.h"

namespace data::internal {

std::string ToCp1252(const QString& text);
QString FromCp1252(std::string_view bytes);

FieldType EngineFieldType(const xbase::FieldDef& def);
xbase::FieldDef EngineFieldDef(const QString& name, FieldType type, int size, int decimals);

// "dd/mm/yyyy" (also d/m/yyyy), "yyyy-mm-dd" or "yyyymmdd"; blank text is a
// null date with *ok true.
QDate ParseDateText(const QString& text, bool* ok);
// The canonical value of `type` for `value` (null stays null).
QVariant Coerce(const QVariant& value, FieldType type, const QString& field_name);
// The text AsString gives for a canonical value.
QString ValueText(const QVariant& value, FieldType type);

QVariant ReadEngine(const xbase::Cursor& cursor, int column, FieldType type);
void WriteEngine(xbase::Cursor* cursor, int column, FieldType type, const QVariant& canonical);
// A value to compare a column with in the engine's Locate and key searches.
xbase::Value EngineValue(const QVariant& canonical, FieldType type);

QVariant FromSql(const sql::Value& value, FieldType type);
sql::Value ToSql(const QVariant& value);

}  // namespace data::internal
