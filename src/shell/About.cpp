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
  rzbgMain = new QWidget(this);
  rzbgMain->setObjectName(QStringLiteral("rzbgMain"));
  rzbgMain->setAutoFillBackground(true);
  lblKiv = new QLabel(QStringLiteral("Kiv"), this);
  lblKiv->setObjectName(QStringLiteral("lblKiv"));
  lbl2000 = new QLabel(QStringLiteral("2000"), this);
  lbl2000->setObjectName(QStringLiteral("lbl2000"));
  auto* version_caption = new QLabel(QStringLiteral("Version :"), this);
  lblVersion = new QLabel(this);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  bevMain = new QFrame(this);
  bevMain->setObjectName(QStringLiteral("bevMain"));
  bevMain->setFrameShape(QFrame::Box);
  bevMain->setMinimumSize(360, 200);
  imgAbout = new QLabel(bevMain);
  imgAbout->setObjectName(QStringLiteral("imgAbout"));
  ShowPicture(imgAbout, ProgramIcon());
  auto* picture_layout = new QVBoxLayout(bevMain);
  picture_layout->addWidget(imgAbout);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnInfo = new QPushButton(QStringLiteral("Information"), this);
  btnInfo->setObjectName(QStringLiteral("btnInfo"));
  btnInfo->setAutoDefault(false);

  auto* title = new QHBoxLayout;
  title->addWidget(lblKiv);
  title->addWidget(lbl2000);
  title->addStretch();
  title->addWidget(version_caption);
  title->addWidget(lblVersion);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnInfo);
  buttons->addStretch();
  buttons->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(title);
  layout->addWidget(bevMain, 1);
  layout->addLayout(buttons);
  rzbgMain->lower();

  connect(btnOK, &QPushButton::clicked, this, &TfrmAbout::btnOKClick);
  connect(btnInfo, &QPushButton::clicked, this, &TfrmAbout::btnInfoClick);
  FormCreate();
}

void TfrmAbout::FormCreate() {
  forms::TfrmBase::FormCreate();
  const QString family = forms::GetTitleFont().family();
  for (QLabel* label : {lblKiv, lbl2000}) label->setFont(forms::GetTitleFont());
  QFont version_font = lblVersion->font();
  version_font.setFamily(family);
  lblVersion->setFont(version_font);
  lblVersion->setText(forms::VersionText());
  rzbgMain->setVisible(core::RoutineLibrary().GetNumColors() < 0);
}

void TfrmAbout::btnOKClick() { accept(); }

void TfrmAbout::btnInfoClick() {
  if (tvInfo != nullptr) return;
  imgAbout->hide();
  tvInfo = new QTreeWidget(bevMain);
  tvInfo->setObjectName(QStringLiteral("tvInfo"));
  tvInfo->setHeaderHidden(true);
  tvInfo->setFont(font());
  bevMain->layout()->addWidget(tvInfo);
  tvInfo->show();  // made after the box was shown
  AddUserNodes();
  AddConnectionNodes();
  for (int i = 0; i < tvInfo->topLevelItemCount(); ++i) tvInfo->expandItem(tvInfo->topLevelItem(i));
  tvInfo->setCurrentItem(tvInfo->topLevelItem(0));
  btnInfo->setEnabled(false);
  lblKiv->hide();
  btnOK->setFocus();
}

void TfrmAbout::AddUserNodes() {
  auto* user_node = new QTreeWidgetItem(tvInfo, {QStringLiteral("User Information")});
  const auto& user = core::GlobalSettings().User;
  auto* current =
      new QTreeWidgetItem(user_node, {QStringLiteral("Current User : ") + core::CurrentUserName()});
  auto* profile = new QTreeWidgetItem(current, {QStringLiteral("Profile Details")});
  if (!user) return;
  for (const QString& right : user->RightsText) new QTreeWidgetItem(profile, {right});
}

void TfrmAbout::AddConnectionNodes() {
  auto* connection = new QTreeWidgetItem(tvInfo, {QStringLiteral("Connection Information")});
  auto add = [connection](const QString& text) { new QTreeWidgetItem(connection, {text}); };
  add(QStringLiteral("Advantage Server Version : ") + server_.Version);
  const QString type = ServerTypeText(server_.ServerType);
  if (!type.isEmpty()) add(type);
  add(QStringLiteral("Location of Data : ") + core::GlobalSettings().DataDir);
  if (server_.ServerType == 3) return;
  add(QStringLiteral("Registered to : ") + server_.RegisteredOwner);
  add(QStringLiteral("Server Uptime : ") + UptimeText(server_.UpSeconds));
  add(QStringLiteral("Maximum number of connections : ") + QString::number(server_.MaxConnections));
  add(QStringLiteral("Number of connections in use : ") +
      QString::number(server_.ConnectionsInUse));
}

}  // namespace shell
