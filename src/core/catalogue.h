// The table catalogue: every table of a data directory with its columns in
// file order, its index tags (names and key expressions, the rows of the index
// catalogue IFILES), the rows shipped with new data (EMFIELD placeholders,
// IMPFIELD import fields, the one SETUP row with the data version and the
// default e-mail templates, the one NEXTNO row), and CreateDataDirectory,
// which writes all of it into an empty folder.
//
// The catalogue is constant data built on first use; every function here is
// safe to call from any thread except CreateDataDirectory (one thread per
// process uses the engine). Failure: CreateDataDirectory throws
// data::Exception with a finished message; nothing else fails.
#pragma once

#include <vector>

#include <QString>
#include <QStringList>

namespace core {

// One column: type letter C, N, D, L, M, B or G (general: a stored object);
// width and decimals for C and N.
struct ColumnSpec {
  QString name;
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// One index tag: its name and key expression (no blanks: IFILES separates
// expressions by blanks).
struct TagSpec {
  QString name;
  QString expression;
};

struct TableSpec {
  QString file;         // file name without extension, upper case ("EMPLOYEE")
  QString description;  // IFILES.FILE_DESC, shown while the table is indexed
  std::vector<ColumnSpec> columns;
  std::vector<TagSpec> tags;

  const ColumnSpec* FindColumn(const QString& name) const;  // any case; nullptr when none
  // The engine's field-list text: "EMP_HID,Numeric,10,0;SURNAME,Char,30;...".
  QString FieldList() const;
  // IFILES.FILE_INDEX and IFILES.FIELD_IND: names and expressions joined by one blank.
  QString TagNames() const;
  QString TagExpressions() const;
};

// Every table of a data directory, IFILES order (the order the rebuild indexes them).
const std::vector<TableSpec>& Catalogue();
// The table `file` ("EMPLOYEE", "employee.dbf"; any case, extension optional); nullptr when none.
const TableSpec* FindTableSpec(const QString& file);

// The time-sheet work table's columns and its line tag (a private "_T" table
// the time-sheet page makes; not a table of the data directory).
const TableSpec& TimeSheetWorkTable();

// Cuts an IFILES text into its tokens: the text is trimmed, a blank (or the last
// character) ends a token, each token is trimmed; two blanks in a row give an
// empty token. "" gives no token.
QStringList CatalogueTokens(const QString& text);

// The NEXTNO counters, in column order.
const QStringList& CounterNames();

// Shipped rows.
struct EmFieldRow {
  QString descript;    // placeholder name between "<<" and ">>"
  QString field_name;  // column of the absence query that replaces it
};
const std::vector<EmFieldRow>& ShippedEmFields();

struct ImpFieldRow {
  int field_id = 0;
  QString descript;  // caption
  bool allow_blank = false;
  QString field_name;  // column of EMPLOYEE / EMPADDR
};
const std::vector<ImpFieldRow>& ShippedImpFields();

// The data version a new data directory carries.
inline constexpr const char* kNewDataVersion = "2.4.0.0";
// The default e-mail templates of SETUP (line breaks "\r\n").
QString DefaultRefuseTemplate();   // REFFORMAT
QString DefaultAcceptTemplate();   // ACCFORMAT
QString DefaultRequestTemplate();  // REQFORMAT

// True when `dir` holds at least one table (a .DBF file, any case).
bool DirectoryHasTables(const QString& dir);

// Writes a new data directory into `dir` (made when missing; a trailing '/'
// is optional): every table of Catalogue() with the tags of its IFILES row
// built from that row, and the shipped rows of IFILES, EMFIELD, IMPFIELD, SETUP
// (DBVERSION kNewDataVersion, the three default templates, JOB_CODE and
// LOCATION 0, FIRSTDAY 2 = Monday) and NEXTNO (every counter 0). Refuses,
// writing nothing, when `dir` already holds a table: data::Exception
// "Folder <dir> already holds tables: no new data written." An engine failure
// midway throws its EDatabaseError.
void CreateDataDirectory(const QString& dir);

// Brings the IFILES rows of the data directory `dir` up to the catalogue, so
// that the index rebuild also builds tags added since the data were made:
// each row of a catalogue table gets the catalogue's tags it lacks (by name,
// any case) after its own names and expressions. Rows of other tables, rows
// whose names and expressions differ in number and rows the additions would
// not fit are left as they are; IFILES is only written when a row lacks a
// tag. Returns the number of rows changed. Engine errors throw EDatabaseError.
int AddMissingCatalogueTags(const QString& dir);

}  // namespace core
