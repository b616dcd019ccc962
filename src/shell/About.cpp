/*
 * Shows the program's version in a small dialog and, on request, a tree about the logged-on user
 * and the database connection. The constructor makes the controls and then runs FormCreate, which
 * sets the fonts and the version text. The Information button swaps the picture for the tree
 * inside the same box. The tree reads server_ at that moment, so a ServerInfo set afterwards no
 * longer shows.
 */
#include "shell/About.h"

#include <sqlite3.h>

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/funlib.h"
#include "core/globals.h"
#include "core/userrecord.h"
#include "shell/Pictures.h"

namespace shell {
namespace {

// Each unit is taken from what the larger one leaves: 93784 seconds give 1 day, then 7384 / 3600 =
// 2 hours, 184 / 60 = 3 minutes and 4 seconds.
QString UptimeText(qint64 seconds) {
  const qint64 days = seconds / 86400;
  const qint64 hours = seconds % 86400 / 3600;
  const qint64 minutes = seconds % 3600 / 60;
  return QStringLiteral("%1 Days, %2 Hours, %3 Minutes, %4 Seconds.")
      .arg(days)
      .arg(hours)
      .arg(minutes)
      .arg(seconds % 60);
}

// An unknown type gives an empty text, which AddConnectionNodes takes as a sign to leave the line
// out.
QString ServerTypeText(int type) {
  switch (type) {
    case 1:
      return QStringLiteral("Server Type : Novell Netware");
    case 2:
      return QStringLiteral("Server Type : Windows NT");
    case 3:
      return QStringLiteral("Server Type : Local");
    default:
      return QString();
  }
}

}  // namespace

// The remaining fields keep their defaults, as AddConnectionNodes stops before them for type 3.
// The version is that of the SQLite library in use at run time, not of the header compiled
// against.
ServerInfo LocalServerInfo() {
  ServerInfo info;
  info.ServerType = 3;
  // The tables are our own; their SQL runs on the embedded SQLite.
  info.Version = QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion());
  return info;
}

TfrmAbout::TfrmAbout(QWidget* parent) : forms::TfrmBase(parent) {
  setObjectName(QStringLiteral("TfrmAbout"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                 Qt::CustomizeWindowHint);
  ui_.rzbgMain = new QWidget(this);
  ui_.rzbgMain->setObjectName(QStringLiteral("rzbgMain"));
  ui_.rzbgMain->setAutoFillBackground(true);
  ui_.lblKiv = new QLabel(QStringLiteral("Kiv"), this);
  ui_.lblKiv->setObjectName(QStringLiteral("lblKiv"));
  ui_.lbl2000 = new QLabel(QStringLiteral("2000"), this);
  ui_.lbl2000->setObjectName(QStringLiteral("lbl2000"));
  auto* version_caption = new QLabel(QStringLiteral("Version :"), this);
  ui_.lblVersion = new QLabel(this);
  ui_.lblVersion->setObjectName(QStringLiteral("lblVersion"));
  ui_.bevMain = new QFrame(this);
  ui_.bevMain->setObjectName(QStringLiteral("bevMain"));
  ui_.bevMain->setFrameShape(QFrame::Box);
  ui_.bevMain->setMinimumSize(360, 200);
  ui_.imgAbout = new QLabel(ui_.bevMain);
  ui_.imgAbout->setObjectName(QStringLiteral("imgAbout"));
  ShowPicture(ui_.imgAbout, ProgramIcon());
  auto* picture_layout = new QVBoxLayout(ui_.bevMain);
  picture_layout->addWidget(ui_.imgAbout);
  ui_.btnOK = new QPushButton(QStringLiteral("OK"), this);
  ui_.btnOK->setObjectName(QStringLiteral("btnOK"));
  // Return presses OK; btnInfo gives up auto-default below so that it does not take over that role
  // when it has the focus.
  ui_.btnOK->setDefault(true);
  ui_.btnInfo = new QPushButton(QStringLiteral("Information"), this);
  ui_.btnInfo->setObjectName(QStringLiteral("btnInfo"));
  ui_.btnInfo->setAutoDefault(false);

  auto* title = new QHBoxLayout;
  title->addWidget(ui_.lblKiv);
  title->addWidget(ui_.lbl2000);
  title->addStretch();
  title->addWidget(version_caption);
  title->addWidget(ui_.lblVersion);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ui_.btnInfo);
  buttons->addStretch();
  buttons->addWidget(ui_.btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(title);
  layout->addWidget(ui_.bevMain, 1);
  layout->addLayout(buttons);
  ui_.rzbgMain->lower();

  connect(ui_.btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
  connect(ui_.btnInfo, &QPushButton::clicked, this, &TfrmAbout::btnInfoClick);
  // Last, because FormCreate uses the labels and the panel made above. Called from the
  // constructor, it runs this class's version, not that of a further derived class.
  FormCreate();
}

void TfrmAbout::FormCreate() {
  forms::TfrmBase::FormCreate();
  const QString family = forms::GetTitleFont().family();
  for (QLabel* label : {ui_.lblKiv, ui_.lbl2000}) label->setFont(forms::GetTitleFont());
  // The version label takes only the family of the title font and keeps its own size and weight,
  // unlike the two title labels.
  QFont version_font = ui_.lblVersion->font();
  version_font.setFamily(family);
  ui_.lblVersion->setFont(version_font);
  ui_.lblVersion->setText(forms::VersionText());
  ui_.rzbgMain->setVisible(core::RoutineLibrary().GetNumColors() < 0);
}

void TfrmAbout::btnOKClick() { accept(); }

void TfrmAbout::btnInfoClick() {
  // The tree pointer doubles as the "already built" mark, so a second call adds no duplicate
  // nodes.
  if (ui_.tvInfo != nullptr) return;
  ui_.imgAbout->hide();
  ui_.tvInfo = new QTreeWidget(ui_.bevMain);
  ui_.tvInfo->setObjectName(QStringLiteral("tvInfo"));
  ui_.tvInfo->setHeaderHidden(true);
  ui_.tvInfo->setFont(font());
  ui_.bevMain->layout()->addWidget(ui_.tvInfo);
  ui_.tvInfo->show();  // made after the box was shown
  // User nodes go first: the item made current below, number 0, is then "User Information".
  AddUserNodes();
  AddConnectionNodes();
  // Opens the two top nodes only. "Current User" and "Profile Details" stay folded, so the rights
  // appear once the user unfolds both.
  for (int i = 0; i < ui_.tvInfo->topLevelItemCount(); ++i)
    ui_.tvInfo->expandItem(ui_.tvInfo->topLevelItem(i));
  ui_.tvInfo->setCurrentItem(ui_.tvInfo->topLevelItem(0));
  ui_.btnInfo->setEnabled(false);
  ui_.lblKiv->hide();
  // The button just clicked is now disabled and cannot keep the focus, so OK gets it.
  ui_.btnOK->setFocus();
}

void TfrmAbout::AddUserNodes() {
  auto* user_node = new QTreeWidgetItem(ui_.tvInfo, {QStringLiteral("User Information")});
  const auto& user = core::GlobalSettings().User;
  auto* current =
      new QTreeWidgetItem(user_node, {QStringLiteral("Current User : ") + core::CurrentUserName()});
  auto* profile = new QTreeWidgetItem(current, {QStringLiteral("Profile Details")});
  // With nobody logged on, "Profile Details" stays as a node without children.
  if (!user) return;
  for (const QString& right : user->RightsText) new QTreeWidgetItem(profile, {right});
}

void TfrmAbout::AddConnectionNodes() {
  auto* connection = new QTreeWidgetItem(ui_.tvInfo, {QStringLiteral("Connection Information")});
  // Giving the parent to the constructor both appends the item and passes its ownership to the
  // tree.
  auto add = [connection](const QString& text) { new QTreeWidgetItem(connection, {text}); };
  add(QStringLiteral("Advantage Server Version : ") + server_.Version);
  const QString type = ServerTypeText(server_.ServerType);
  if (!type.isEmpty()) add(type);
  add(QStringLiteral("Location of Data : ") + core::GlobalSettings().DataDir);
  // A local engine ends here. Any other type gets the four lines below, even one ServerTypeText
  // does not know: type 5 shows no "Server Type" line but still an owner, an uptime and the
  // connection counts.
  if (server_.ServerType == 3) return;
  add(QStringLiteral("Registered to : ") + server_.RegisteredOwner);
  add(QStringLiteral("Server Uptime : ") + UptimeText(server_.UpSeconds));
  add(QStringLiteral("Maximum number of connections : ") + QString::number(server_.MaxConnections));
  add(QStringLiteral("Number of connections in use : ") +
      QString::number(server_.ConnectionsInUse));
}

}  // namespace shell
