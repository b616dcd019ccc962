// Text import and the data-transfer packets as the frame opens them: the
// browser's import page.
//
// User-interface thread only. Failure: exceptions propagate to the caller.
#pragma once

#include <QString>

class QWidget;

namespace forms {
class TfrmGenericChild;
}

namespace exchange {

// The browser's import page, a child of `parent`: the data-transfer window
// (TfrmImpExp) with the multi-site switch on, the text import (TfrmImport)
// otherwise.
forms::TfrmGenericChild* NewImportPage(QWidget* parent);

// The settings file in the program's own folder that the import pages read
// and write ("Kiv2000.INI" beside the program unless set).
QString ProgramSettingsFile();
void SetProgramSettingsFile(const QString& file);  // empty: beside the program again

}  // namespace exchange
