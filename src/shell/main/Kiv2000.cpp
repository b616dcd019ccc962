// Kiv2000: the program. The application object, then the program body.
#include <QStringList>

#include "shell/ProgramBody.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  ui::Application app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  return shell::RunProgram(args);
}
