#pragma once
// Bar code fields (the symbol and its interpretation line) and graphic boxes (^GB).

#include "BarcodeSymbol.h"
#include "LabelCanvas.h"

namespace platform::zpl::detail {

// The bars with the interpretation line below or above them, centred. The anchor is the
// bottom-left corner of the bars.
FieldShape barcodeShape(const Field& field, const BarcodeSymbol& symbol);

// A frame of the box's thickness, filled when the thickness reaches the middle, with
// corners rounded by eighths of half the shorter side.
FieldShape boxShape(const BoxSetup& box);

} // namespace platform::zpl::detail
