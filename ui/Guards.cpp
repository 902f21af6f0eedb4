/*
 * Pushes and pops Qt's override cursor stack, so nested guards unwind correctly.
 */
#include "Guards.h"

#include <QApplication>

namespace velmora {

TWaitCursor::TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

TWaitCursor::~TWaitCursor() { QApplication::restoreOverrideCursor(); }

}  // namespace velmora
