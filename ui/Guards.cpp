/*
 * Puts THourglass on Qt's stack of override cursors, so guards can nest.
 */
#include "Guards.h"

#include <QApplication>

namespace velmora {

THourglass::THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }

THourglass::~THourglass() { QApplication::restoreOverrideCursor(); }

}  // namespace velmora
