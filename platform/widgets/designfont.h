#pragma once

#include <QFont>

// The 8-point "MS Sans Serif" face the windows were laid out in, or, where it is not installed,
// a face of about the same widths (Arial and its metric twins), so that the stored sizes fit.
QFont designFont();
