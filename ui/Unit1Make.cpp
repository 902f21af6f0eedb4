// Picture intake, the make commands, save and copy of the main window.
#include <QCoreApplication>

#include "CancelDlgUnit.h"
#include "Forms.h"
#include "ShowMessage.h"
#include "Unit1.h"

namespace velmora {

namespace {
// Only shows a message: commands that end here leave the bitmaps and settings as they were.
void NotYet() { ShowMessage(QStringLiteral("not yet")); }
}  // namespace

// ---- intake -----------------------------------------------------------------

void TForm1::ActionFileOpenExecute() { NotYet(); }

void TForm1::WMDropFiles(const QStringList&) { NotYet(); }

void TForm1::ActionEditPasteExecute() { NotYet(); }

void TForm1::LoadPicture(const QString&) { NotYet(); }

bool TForm1::ReadClipboardPicture() { return false; }

bool TForm1::IsShiftDown() { return false; }

// The line break puts the text under its heading, so "x" is shown as DEBUG with x on the next
// line.
void TForm1::ShowDebugMessage(const QString& text) { ShowMessage(QStringLiteral("DEBUG\r\n") + text); }

// ---- make -------------------------------------------------------------------

void TForm1::ActionBokeExecuteExecute() { NotYet(); }
void TForm1::ActionBokePreviewExecute() { NotYet(); }
void TForm1::ActionBoke600xNExecute() { NotYet(); }
void TForm1::ActionBoke800xNExecute() { NotYet(); }
void TForm1::ActionBoke1200xNExecute() { NotYet(); }
void TForm1::ActionBoke1600xNExecute() { NotYet(); }
void TForm1::ActionBoke1800xNExecute() { NotYet(); }
void TForm1::ActionBoke2000xNExecute() { NotYet(); }
void TForm1::ActionBoke2400xNExecute() { NotYet(); }

void TForm1::QueueMake(int32_t) { NotYet(); }

// Called from the form's event override with the Size carried by a TMakeEvent.
void TForm1::WMMake(int32_t) {}

void TForm1::DoMake(int32_t) {}

void TForm1::RunZooming(TBitmap&, TBitmap&, TPoint) {}

void TForm1::ActionAspectOriginalExecute() { NotYet(); }

// ---- save and copy ------------------------------------------------------------

void TForm1::ActionFileSaveExecute() { NotYet(); }

void TForm1::ActionEditCopyExecute() { NotYet(); }

// ---- engine host ----------------------------------------------------------------

void TForm1::ShowProgress(int32_t, int32_t) {}

// Handles the events already waiting and then returns. Handlers of this form, such as menu
// commands, resizes and paints, can run inside this call, so a caller must not assume that the
// form's state is unchanged afterwards.
void TForm1::ProcessMessages() { QCoreApplication::processEvents(); }

// A constant answer, so a caller that polls it carries on to its end.
bool TForm1::CancelRequested() { return false; }

void TForm1::RunEnded() {}

}  // namespace velmora
