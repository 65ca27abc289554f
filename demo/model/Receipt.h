// The deposit receipt of a device page: the institution and the deposit's figures, then for
// each document of the page's tree the items the receipt settings ask for (check id, code
// line, the first snippet's OCR text, front and rear images), then the transaction number,
// the date and a thank-you line.
#pragma once

#include <string>

#include "model/DocumentTree.h"
#include "model/ReceiptPrinterDC.h"
#include "settings/DocKindSettings.h"

namespace demo {

struct ReceiptDate {
    int hour, minute, month, day, year;
};

// Prints the receipt as one document named `name`; false when the printer could not start.
bool PrintReceipt(CReceiptPrinterDC& printer, const std::string& name, const DocKindSettings& setup,
                  const CDocumentTree& tree, const ReceiptDate& date);

}  // namespace demo
