// A new data directory: the catalogue's tables, their tags built from the
// IFILES rows, and the shipped rows.
#include <QDir>
#include <QFileInfo>

#include "core/catalogue.h"
#include "data/data.h"

namespace core {
namespace {

// Fills an empty folder with a complete data directory, and tops up the index catalogue of an
// existing one. Creation runs in a fixed order: empty tables, then the IFILES rows, then the tags,
// which are built by reading those rows back, then the shipped rows. The top-up scans IFILES
// read-only first and opens it for editing only when some row lacks a tag. The steps share no
// state except the folder path, which is given its trailing '/' before they run; each opens its
// own table objects.
QString WithSlash(const QString& dir) {
  return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Has to come first, since every later step opens tables made here. The tables start without tags;
// BuildTags adds them once IFILES is filled.
void CreateTables(const QString& dir) {
  for (const TableSpec& table_layout : Catalogue()) {
    data::Table table;
    table.SetDatabaseName(dir);
    table.SetTableName(table_layout.file + QStringLiteral(".DBF"));
    table.CreateTable(table_layout.FieldList());
  }
}

// Appends one row per entry of `rows`, each filled by `fill`.
template <typename Row, typename Fill>
void AppendRows(const QString& dir, const QString& file, const std::vector<Row>& rows, Fill fill) {
  // The table is opened once for the whole batch. `fill` runs between Append and Post, so it
  // should only set fields and leave moving and posting to this loop.
  data::Table table;
  table.SetDatabaseName(dir);
  table.SetTableName(file);
  table.Open();
  for (const Row& row : rows) {
    table.Append();
    fill(table, row);
    table.Post();
  }
  table.Close();
}

// Needs the empty IFILES table from CreateTables and must finish before BuildTags, which reads
// these rows. Names and expressions are stored as two parallel lists, so the nth name belongs to
// the nth expression.
void WriteIndexCatalogue(const QString& dir) {
  AppendRows(dir, QStringLiteral("IFILES.DBF"), Catalogue(),
             [](data::Table& t, const TableSpec& table_layout) {
               t.FieldByName("FILE_NAME").SetAsString(table_layout.file);
               t.FieldByName("FILE_DESC").SetAsString(table_layout.description);
               t.FieldByName("FILE_INDEX").SetAsString(table_layout.TagNames());
               t.FieldByName("FIELD_IND").SetAsString(table_layout.TagExpressions());
             });
}

// Builds every table's tags from its IFILES row, as the index rebuild does.
void BuildTags(const QString& dir) {
  data::Table ifiles;
  ifiles.SetDatabaseName(dir);
  ifiles.SetTableName(QStringLiteral("IFILES.DBF"));
  ifiles.Open();
  for (ifiles.First(); !ifiles.Eof(); ifiles.Next()) {
    // The two lists are paired by position: names "A B" with expressions "X Y" give tag A on X and
    // tag B on Y. This holds only while no expression contains a blank.
    const QStringList names = CatalogueTokens(ifiles.FieldByName("FILE_INDEX").AsString());
    const QStringList expressions = CatalogueTokens(ifiles.FieldByName("FIELD_IND").AsString());
    // A table without tags needs no index, so it is not even opened.
    if (names.isEmpty()) continue;
    data::Table table;
    table.SetDatabaseName(dir);
    // Trimmed before the extension is added, because a padded "JOB  " would otherwise name the
    // file "JOB  .DBF".
    table.SetTableName(ifiles.FieldByName("FILE_NAME").AsString().trimmed() +
                       QStringLiteral(".DBF"));
    // Set before Open so that the table is already held exclusively when the tags are added.
    table.SetExclusive(true);
    table.Open();
    for (qsizetype i = 0; i < names.size(); ++i) {
      // Checked tag by tag: with three names and two expressions, the first two tags are built
      // before the third throws. Surplus expressions are ignored.
      if (i >= expressions.size())
        throw data::Exception(
            QStringLiteral("No key expression for tag %1 of %2").arg(names[i], table.TableName()));
      table.AddIndex(names[i], expressions[i]);
    }
    table.Close();
  }
  ifiles.Close();
}

// The tags of `table_layout` missing from `names` (by name, any case).
std::vector<TagSpec> MissingTags(const TableSpec& table_layout, const QStringList& names) {
  // Compares names only, so a tag that is present under the same name with another expression does
  // not count as missing. The result keeps catalogue order.
  std::vector<TagSpec> missing;
  for (const TagSpec& tag : table_layout.tags)
    if (!names.contains(tag.name, Qt::CaseInsensitive)) missing.push_back(tag);
  return missing;
}

// Trimming keeps the join to exactly one blank; a second one would become an empty token in
// CatalogueTokens and shift the pairing of names and expressions. "A B " plus C gives "A B C", and
// a blank text plus C gives just "C".
QString Appended(const QString& text, const QStringList& tokens) {
  const QString kept = text.trimmed();
  return kept.isEmpty() ? tokens.join(QLatin1Char(' '))
                        : kept + QLatin1Char(' ') + tokens.join(QLatin1Char(' '));
}

// Appends the catalogue tags the current IFILES row lacks; false when the row
// is left as it is.
bool AddTagsToRow(data::Table& ifiles) {
  const TableSpec* table_layout = FindTableSpec(ifiles.FieldByName("FILE_NAME").AsString());
  // A row for a table outside the catalogue has nothing to be compared with, so it stays
  // untouched.
  if (table_layout == nullptr) return false;
  data::Field& index = ifiles.FieldByName("FILE_INDEX");
  data::Field& expressions = ifiles.FieldByName("FIELD_IND");
  const QStringList names = CatalogueTokens(index.AsString());
  // A row whose names and expressions do not pair up stays for the rebuild to refuse.
  if (names.size() != CatalogueTokens(expressions.AsString()).size()) return false;
  const std::vector<TagSpec> missing = MissingTags(*table_layout, names);
  if (missing.empty()) return false;
  QStringList new_names, new_expressions;
  for (const TagSpec& tag : missing) {
    new_names << tag.name;
    new_expressions << tag.expression;
  }
  // Both texts are finished and measured before Edit, so a row that is left alone never enters
  // edit state.
  const QString index_text = Appended(index.AsString(), new_names);
  const QString expression_text = Appended(expressions.AsString(), new_expressions);
  // Both columns must have room, since extending only one would break the pairing. A text exactly
  // as long as the column still fits; one character more leaves the whole row unchanged.
  if (index_text.size() > index.Size() || expression_text.size() > expressions.Size()) return false;
  ifiles.Edit();
  index.SetAsString(index_text);
  expressions.SetAsString(expression_text);
  ifiles.Post();
  return true;
}

// Whether some IFILES row of `dir` lacks a tag of its table's catalogue entry.
bool CatalogueRowsLackTags(const QString& dir) {
  data::Table ifiles;
  ifiles.SetDatabaseName(dir);
  ifiles.SetTableName(QStringLiteral("IFILES.DBF"));
  // Data that are already complete are thus checked without opening IFILES for writing.
  ifiles.SetReadOnly(true);
  ifiles.Open();
  for (ifiles.First(); !ifiles.Eof(); ifiles.Next()) {
    const TableSpec* table_layout = FindTableSpec(ifiles.FieldByName("FILE_NAME").AsString());
    // One incomplete row is enough to stop the scan. Pairing and column width are not looked at
    // here, so a true result does not promise that AddTagsToRow will change anything.
    if (table_layout &&
        !MissingTags(*table_layout, CatalogueTokens(ifiles.FieldByName("FILE_INDEX").AsString()))
             .empty())
      return true;
  }
  return false;
}

void WriteShippedRows(const QString& dir) {
  AppendRows(dir, QStringLiteral("EMFIELD.DBF"), ShippedEmFields(),
             [](data::Table& t, const EmFieldRow& row) {
               t.FieldByName("DESCRIPT").SetAsString(row.descript);
               t.FieldByName("FIELD_NAME").SetAsString(row.field_name);
             });
  AppendRows(dir, QStringLiteral("IMPFIELD.DBF"), ShippedImpFields(),
             [](data::Table& t, const ImpFieldRow& row) {
               t.FieldByName("FIELD_ID").SetAsInteger(row.field_id);
               t.FieldByName("DESCRIPT").SetAsString(row.descript);
               t.FieldByName("ALLOW_BLNK").SetAsVariant(row.allow_blank);
               t.FieldByName("FIELD_NAME").SetAsString(row.field_name);
             });
  // The one-element vector makes AppendRows write a single row; its value is ignored by the
  // lambda.
  AppendRows(dir, QStringLiteral("SETUP.DBF"), std::vector<int>{0}, [](data::Table& t, int) {
    t.FieldByName("DBVERSION").SetAsString(QString::fromLatin1(kNewDataVersion));
    t.FieldByName("JOB_CODE").SetAsInteger(0);
    t.FieldByName("FIRSTDAY").SetAsInteger(2);  // Monday, as the upgrade to 2.2 sets it
    t.FieldByName("LOCATION").SetAsInteger(0);
    t.FieldByName("REQFORMAT").SetAsString(DefaultRequestTemplate());
    t.FieldByName("REFFORMAT").SetAsString(DefaultRefuseTemplate());
    t.FieldByName("ACCFORMAT").SetAsString(DefaultAcceptTemplate());
  });
  AppendRows(dir, QStringLiteral("NEXTNO.DBF"), std::vector<int>{0}, [](data::Table& t, int) {
    // Each counter holds the last number given out, so starting at 0 makes the first number 1.
    for (const QString& counter : CounterNames()) t.FieldByName(counter).SetAsInteger(0);
  });
}

}  // namespace

// The descriptions have to match the text between "<<" and ">>" in the default templates below:
// "<<Absence Type>>" is found through "Absence Type" and filled from DESCRIPT. Renaming one side
// alone breaks that link.
const std::vector<EmFieldRow>& ShippedEmFields() {
  static const std::vector<EmFieldRow> rows{
      {"Requester First Name", "FIRSTNAME"}, {"Requester Surname", "SURNAME"},
      {"Absence Type", "DESCRIPT"},          {"Absence Start Date", "START_DATE"},
      {"Absence End Date", "END_DATE"},      {"Absence Period", "PRD_DESC"},
      {"Absence Duration", "DURATION"},      {"Comments", "COMMENTS"},
  };
  return rows;
}

// Only Surname, First Name, Department and Grade refuse a blank value. The ids run from 1 to 23
// without gaps, in list order.
const std::vector<ImpFieldRow>& ShippedImpFields() {
  static const std::vector<ImpFieldRow> rows{
      {1, "Employee Number", true, "EMP_NUM"},
      {2, "Surname", false, "SURNAME"},
      {3, "First Name", false, "FIRSTNAME"},
      {4, "Title", true, "TITLE"},
      {5, "Date of Birth", true, "DATE_BIRTH"},
      {6, "Sex", true, "SEX"},
      {7, "Start Date", true, "START_DATE"},
      {8, "Department", false, "DEPT_CODE"},
      {9, "Grade", false, "GRADE_CODE"},
      {10, "Job Title", true, "JOB_CODE"},
      {11, "Location", true, "LOC_CODE"},
      {12, "Employee Status", true, "STAT_CODE"},
      {13, "Marital Status", true, "MARITAL"},
      {14, "PRSI Number", true, "PRSI_NO"},
      {15, "PRSI Class", true, "PRSI_CLASS"},
      {16, "Tax Code", true, "TAX_CODE"},
      {17, "Next of Kin", true, "KIN_NAME"},
      {18, "E-mail Address", true, "EMAIL"},
      {19, "Address Line 1", true, "ADDR1"},
      {20, "Address Line 2", true, "ADDR2"},
      {21, "Address Line 3", true, "ADDR3"},
      {22, "Address Line 4", true, "ADDR4"},
      {23, "Phone", true, "PHONE"},
  };
  return rows;
}

QString DefaultRefuseTemplate() {
  return QStringLiteral(
      "ABSENCE REJECTED\r\nDear <<Requester First Name>> <<Requester Surname>>\r\n"
      "I reject your request for <<Absence Type>> from <<Absence Start Date>> to "
      "<<Absence End Date>> for <<Absence Duration>> day(s)\r\n\r\n"
      "Please contact me for further details.");
}

QString DefaultAcceptTemplate() {
  return QStringLiteral(
      "ABSENCE ACCEPTED\r\n\r\nDear <<Requester First Name>> <<Requester Surname>>\r\n"
      "I accept your request for <<Absence Type>> from <<Absence Start Date>> to "
      "<<Absence End Date>> for <<Absence Duration>> day(s)\r\n\r\nKind Regards.");
}

// Uses the same placeholders as the other two templates plus <<Comments>>; each needs its row in
// ShippedEmFields.
QString DefaultRequestTemplate() {
  return QStringLiteral(
      "ABSENCE REQUEST\r\n\r\n<<Requester First Name>> <<Requester Surname>> requests "
      "<<Absence Type>>  from <<Absence Start Date>> to <<Absence End Date>> for a duration "
      "of <<Absence Duration>> day(s)\r\n\r\nComments - <<Comments>>\r\n\r\n"
      "Please go into Kiv 2000 to approve or reject this leave.");
}

// Looks at the folder itself, not at subfolders. A missing folder lists no files and gives false,
// which lets CreateDataDirectory go on and make it. Only the last extension counts: "JOB.Dbf" is a
// table, "JOB.dbf.bak" is not.
bool DirectoryHasTables(const QString& dir) {
  const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files);
  for (const QFileInfo& file : files)
    if (file.suffix().compare(QLatin1String("dbf"), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int AddMissingCatalogueTags(const QString& dir) {
  const QString folder = WithSlash(dir);
  if (!CatalogueRowsLackTags(folder)) return 0;
  data::Table ifiles;
  ifiles.SetDatabaseName(folder);
  ifiles.SetTableName(QStringLiteral("IFILES.DBF"));
  ifiles.Open();
  int changed = 0;
  // AddTagsToRow returns a bool, so each changed row adds 1 and each row left alone adds 0.
  for (ifiles.First(); !ifiles.Eof(); ifiles.Next()) changed += AddTagsToRow(ifiles);
  ifiles.Close();
  return changed;
}

void CreateDataDirectory(const QString& dir) {
  // Tested before mkpath so that a refusal leaves the disk untouched. Tables left by a run that
  // failed midway also cause a refusal here.
  if (DirectoryHasTables(dir))
    throw data::Exception(
        QStringLiteral("Folder %1 already holds tables: no new data written.").arg(dir));
  // Makes missing parent folders too, and succeeds when the folder already exists.
  if (!QDir().mkpath(dir))
    throw data::Exception(QStringLiteral("Unable to create folder %1.").arg(dir));
  const QString folder = WithSlash(dir);
  CreateTables(folder);
  WriteIndexCatalogue(folder);
  BuildTags(folder);
  WriteShippedRows(folder);
}

}  // namespace core
