// Absence e-mail: the request mail to the approvers, the reply mail to the
// requester, and the filling of the message templates.
#include <vector>

#include "core/dialogs.h"
#include "core/dmDBF.h"
#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "data/format.h"
#include "data/query.h"
#include "data/table.h"
#include "mail/smtp.h"

namespace core {
namespace {

// Builds and sends the e-mails about an absence. SendAbsenceMail runs the whole path: it collects
// the recipients, reads the logged-in user as sender, picks a template, fills it from the absence
// row, asks for confirmation if wanted and hands the message to the SMTP server. The kind letter
// steers both the addressees and the template: 'R' is a request, other letters give a reply. The
// look-ups share the module's qryEmployee, one after the other, so each copies out what it needs
// and closes the query before the next one opens it.
constexpr char kMailerName[] = "Kiv 2000 Mailer";

// One row of tblEmField. The name is held without its brackets; Substitute checks for those
// itself.
struct Placeholder {
  QString name;    // between "<<" and ">>"
  QString column;  // of the absence query
};

// Runs `lines` on the module's scratch query; the caller reads and closes it.
void OpenScratch(data::Query& query, const QStringList& lines) {
  // Reopening discards the previous result, so values needed later must be copied out before the
  // next call.
  query.Close();
  query.SetSQL(lines);
  query.Open();
}

// The non-empty first columns of every row of `sql`.
QStringList AddressesOf(data::Query& query, const QString& sql) {
  QStringList addresses;
  OpenScratch(query, {sql});
  for (query.First(); !query.Eof(); query.Next()) {
    const QString address = query.FieldAt(0).AsString().trimmed();
    if (!address.isEmpty()) addresses << address;
  }
  query.Close();
  return addresses;
}

// A request goes to the employees listed in SECEMP for the requester's group; any other kind goes
// to the requester alone. An empty list means that no address was found.
QStringList Recipients(TDBFDataModule& module, int emp_hid, int trans_hid, char kind) {
  data::Query& query = module.qryEmployee;
  if (kind != 'R') {
    // The join through TRANSACT yields an address only if this absence exists for this employee.
    return AddressesOf(query, QStringLiteral("SELECT EMPLOYEE.EMAIL FROM TRANSACT,EMPLOYEE WHERE "
                                             "TRANSACT.EMP_HID=EMPLOYEE.EMP_HID AND "
                                             "TRANSACT.EMP_HID=%1 AND TRANS_HID=%2")
                                  .arg(emp_hid)
                                  .arg(trans_hid));
  }
  OpenScratch(query,
              {QStringLiteral("SELECT GROUP_ID FROM EMPLOYEE WHERE EMP_HID=%1").arg(emp_hid)});
  const bool found = !query.IsEmpty();
  // The group is read before Close because AddressesOf reuses the same query for its own
  // statement.
  const qint64 group = found ? query.FieldAt(0).AsInteger() : 0;
  query.Close();
  if (!found) return {};
  return AddressesOf(query, QStringLiteral("SELECT EMPLOYEE.EMAIL FROM SECEMP,EMPLOYEE WHERE "
                                           "SECEMP.EMP_HID=EMPLOYEE.EMP_HID AND SECEMP.GROUP_ID=%1")
                                .arg(group));
}

// The logged-in user as sender. All strings stay empty when nobody is logged in or the employee
// row is missing.
struct Sender {
  QString address, name;
  // The order must match TemplateIndex, which supplies the subscript.
  QString templates[3];  // REQFORMAT, REFFORMAT, ACCFORMAT
};

// 'R' gives 0 and 'D' gives 1; every other letter, 'G' included, falls through to 2, so the index
// stays within the three templates.
int TemplateIndex(char kind) { return kind == 'R' ? 0 : kind == 'D' ? 1 : 2; }
// The array is static, so the returned pointer stays valid after the call.
const char* TemplateColumn(char kind) {
  static const char* const kColumns[] = {"REQFORMAT", "REFFORMAT", "ACCFORMAT"};
  return kColumns[TemplateIndex(kind)];
}

Sender ReadSender(TDBFDataModule& module) {
  Sender sender;
  const TGlobals& globals = GlobalSettings();
  if (!globals.User) return sender;
  data::Query& query = module.qryEmployee;
  OpenScratch(query, {QStringLiteral("SELECT SURNAME,FIRSTNAME,EMAIL,REQFORMAT,REFFORMAT,ACCFORMAT "
                                     "FROM EMPLOYEE WHERE EMP_HID=%1")
                          .arg(globals.User->PersonId)});
  if (!query.IsEmpty()) {
    sender.address = query.FieldByName(QStringLiteral("EMAIL")).AsString().trimmed();
    // The name is set only along with an address. It then holds at least the joining blank, so an
    // empty name goes together with an empty address.
    if (!sender.address.isEmpty()) {
      sender.name = query.FieldByName(QStringLiteral("FIRSTNAME")).AsString() + QLatin1Char(' ') +
                    query.FieldByName(QStringLiteral("SURNAME")).AsString();
    }
    // The personal templates are read even if the address is blank; an empty one makes
    // SendAbsenceMail turn to SETUP.
    for (char kind : {'R', 'D', 'G'})
      sender.templates[TemplateIndex(kind)] =
          query.FieldByName(QString::fromLatin1(TemplateColumn(kind))).AsString();
  }
  query.Close();
  return sender;
}

// The SETUP row's template of `kind` (SETUP opened for it and closed again).
QString SetupTemplate(TDBFDataModule& module, char kind) {
  data::Table& setup = module.tblSetup;
  const bool was_open = setup.Active();
  if (!was_open) setup.Open();
  setup.First();
  // The text is copied out before the table may be closed. An empty SETUP table gives an empty
  // template.
  const QString text =
      setup.IsEmpty() ? QString()
                      : setup.FieldByName(QString::fromLatin1(TemplateColumn(kind))).AsString();
  if (!was_open) setup.Close();
  return text;
}

// Rows keep the table's order, and rows with a blank name are dropped. The table is closed again
// only if it was opened here.
std::vector<Placeholder> ReadPlaceholders(TDBFDataModule& module) {
  std::vector<Placeholder> rows;
  data::Table& fields = module.tblEmField;
  const bool was_open = fields.Active();
  if (!was_open) fields.Open();
  for (fields.First(); !fields.Eof(); fields.Next()) {
    const QString name = fields.FieldByName(QStringLiteral("DESCRIPT")).AsString().trimmed();
    if (!name.isEmpty())
      rows.push_back({name, fields.FieldByName(QStringLiteral("FIELD_NAME")).AsString().trimmed()});
  }
  if (!was_open) fields.Close();
  return rows;
}

// A column that the absence query lacks gives empty text, so its placeholder disappears from the
// message. Dates follow the short date format; other types use the field's own text.
QString ValueText(const data::DataSet& row, const QString& column) {
  const data::Field* field = row.FindField(column);
  if (!field) return {};
  if (field->DataType() == data::FieldType::kDate)
    return data::FormatDate(data::ShortDateFormat(), field->AsDate());
  return field->AsString();
}

// One left-to-right pass: each "<<name>>" of a known name becomes its value;
// the scan goes on after the value, so values are never expanded again.
QString Substitute(const QString& text, const std::vector<Placeholder>& placeholders,
                   const std::vector<QString>& values) {
  QString out;
  qsizetype i = 0;
  while (i < text.size()) {
    const qsizetype open = text.indexOf(QLatin1String("<<"), i);
    if (open < 0) break;
    out += text.mid(i, open - i);
    qsizetype matched = -1;
    for (size_t p = 0; p < placeholders.size() && matched < 0; ++p) {
      // Names match regardless of case, but the closing ">>" must follow directly. If two rows
      // carry the same name, the first one wins.
      const QString& name = placeholders[p].name;
      if (QStringView(text).mid(open + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
          QStringView(text).mid(open + 2 + name.size(), 2) == QLatin1String(">>")) {
        out += values[p];
        // Skips both bracket pairs and the name. In "Hi <<Name>>!" open is 3 and the name has 4
        // characters, so the scan resumes at 3 + 4 + 4 = 11, the "!".
        matched = open + 4 + name.size();
      }
    }
    // With no known name here, only one "<" is copied and the scan moves on by one character. Thus
    // "<<<Name>>" still finds the placeholder that starts at its second "<", and unknown
    // placeholders stay in the text as written.
    if (matched < 0) {
      out += QLatin1Char('<');
      i = open + 1;
    } else {
      i = matched;
    }
  }
  out += text.mid(i);
  return out;
}

QString ConfirmationText(const QString& from_name, const QString& from_address,
                         const QStringList& recipients, const QString& body) {
  QString text = QStringLiteral("From : ") + from_name + QLatin1Char('\n') +
                 QStringLiteral("Address : ") + from_address + QLatin1Char('\n');
  // Only the first recipient gets the label; the others follow on indented lines of their own.
  for (qsizetype i = 0; i < recipients.size(); ++i)
    text += (i == 0 ? QStringLiteral("To : ") : QString(7, QLatin1Char(' '))) + recipients[i] +
            QLatin1Char('\n');
  text += QLatin1Char('\n') + QStringLiteral("Message : ") + body + QLatin1Char('\n');
  return text + QStringLiteral("Send email ?");
}

// Hands the message to the server; a failure is shown with the server's reply.
bool Transmit(const TSMTPSettings& smtp, const QString& from_name, const QString& from_address,
              const QStringList& recipients, const QString& subject, const QString& body) {
  mail::SmtpSettings settings;
  settings.host = smtp.Host.trimmed().toStdString();
  // A port of zero or less counts as not set and becomes 25, the standard SMTP port.
  settings.port = smtp.Port > 0 ? smtp.Port : 25;
  mail::Message message;
  message.from = {from_address.toStdString(), from_name.toStdString()};
  // All recipients go into one message, with their display names left empty.
  for (const QString& address : recipients) message.to.push_back({address.toStdString(), {}});
  message.subject = subject.toStdString();
  message.body = body.toStdString();
  message.mailer = kMailerName;
  const mail::SendResult result = mail::SendMail(settings, message);
  if (!result.ok) {
    RoutineLibrary().ErrorMsg(QStringLiteral("Unable to send e-mail.\n") +
                              QString::fromStdString(result.error));
  }
  return result.ok;
}

}  // namespace

QString FillEmailTemplate(int emp_hid, int trans_hid, TDBFDataModule& module,
                          const QString& text_template) {
  // The outer joins keep the absence when its code or period has no matching row. The WHERE clause
  // on TRANSACT still demands the absence itself; without it the result is an empty string.
  data::Query& query = module.qryEmployee;
  OpenScratch(
      query,
      {QStringLiteral("SELECT EMPLOYEE.SURNAME,EMPLOYEE.FIRSTNAME,TRANSCOD.DESCRIPT,"),
       QStringLiteral("TRANSACT.START_DATE,TRANSACT.END_DATE,PERIOD.PRD_DESC,"
                      "TRANSACT.DURATION,TRANSACT.COMMENTS"),
       QStringLiteral("FROM EMPLOYEE "),
       QStringLiteral("LEFT OUTER JOIN TRANSACT ON EMPLOYEE.EMP_HID=TRANSACT.EMP_HID "),
       QStringLiteral("LEFT OUTER JOIN TRANSCOD ON TRANSCOD.TRANS_CODE=TRANSACT.TRANS_CODE "),
       QStringLiteral("LEFT OUTER JOIN PERIOD ON TRANSACT.PRD_CODE=PERIOD.PRD_CODE "),
       QStringLiteral("WHERE TRANSACT.EMP_HID=%1 AND TRANSACT.TRANS_HID=%2")
           .arg(emp_hid)
           .arg(trans_hid)});
  QString result;
  if (!query.IsEmpty()) {
    query.First();
    // The placeholders come from tblEmField, a separate table, so qryEmployee stays open on the
    // absence row while ValueText reads from it.
    const std::vector<Placeholder> placeholders = ReadPlaceholders(module);
    std::vector<QString> values;
    // One value per placeholder in the same order, since Substitute pairs the two lists by index.
    for (const Placeholder& p : placeholders) values.push_back(ValueText(query, p.column));
    result = Substitute(text_template, placeholders, values);
  }
  query.Close();
  return result;
}

// Returns true only when the server took the message. Mail switched off, no usable template, a
// missing address or a declined question all give false.
bool TDBFDataModule::SendAbsenceMail(int emp_hid, int trans_hid, char kind, bool confirm) {
  qryEmployee.Close();
  const QStringList recipients = Recipients(*this, emp_hid, trans_hid, kind);
  const Sender sender = ReadSender(*this);
  const TSMTPSettings& smtp = GlobalSettings().SMTPSettings;
  if (!smtp.Enabled) return false;

  const QString subject =
      kind == 'R' ? QStringLiteral("Absence Request") : QStringLiteral("Absence Reply");
  QString text = sender.templates[TemplateIndex(kind)];
  // The user's own template takes precedence; one that is blank or only spaces is replaced by the
  // SETUP row's.
  if (text.trimmed().isEmpty()) text = SetupTemplate(*this, kind);
  if (text.trimmed().isEmpty()) return false;
  const QString body = FillEmailTemplate(emp_hid, trans_hid, *this, text);

  if (!recipients.isEmpty() && !sender.address.isEmpty() && !sender.name.isEmpty() &&
      !smtp.Host.trimmed().isEmpty()) {
    // Without confirm the message goes out unasked. Otherwise any answer but Yes stops it before
    // the server is contacted.
    if (confirm &&
        CurrentDialogs().Message(MessageKind::Confirmation,
                                 ConfirmationText(sender.name, sender.address, recipients, body),
                                 Buttons::YesNo) != Answer::Yes)
      return false;
    return Transmit(smtp, sender.name, sender.address, recipients, subject, body);
  }
  // Only one message is shown: missing recipients are reported ahead of a missing sender address.
  if (recipients.isEmpty())
    RoutineLibrary().InfoMsg(QStringLiteral("No e-mail address specified. Unable to send e-mail."));
  else if (sender.address.isEmpty())
    RoutineLibrary().InfoMsg(QStringLiteral("No from address specified. Unable to send e-mail."));
  return false;
}

}  // namespace core
