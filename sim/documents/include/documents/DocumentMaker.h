// Realistic documents drawn from a seed: cheques with valid-looking code lines in either font,
// cards, full pages and blank pages. The same seed gives the same document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "documents/DocumentDescription.h"

namespace documents {

// The digit that completes an eight-digit routing number: with the weights 3, 7, 1 repeated,
// the weighted sum of the nine digits is a multiple of 10. -1 unless given eight digits.
int RoutingCheckDigit(std::string_view eightDigits);

// A cheque on tinted, patterned paper with its drawer, bank, date, payee and amount (fields
// named "drawer", "number", "bank", "date", "payee", "amount", "words", "memo", "signature")
// and an endorsement on the rear. E-13B cheques are 6 x 2.75 in or 8.25 x 3.5 in with
// ":routing: account< number" (an auxiliary on-us field "<number<" in front on the larger
// ones) and, on some, the amount field ";cents;"; CMC-7 cheques are 175 x 80 mm with
// "number >interbank zone< account zone:". Lying slightly tilted and offset in the track.
DocumentDescription MakeCheque(codeline::Font font, uint32_t seed);
// An 85.6 x 54 mm card: printed number, name and expiry on a coloured front ("number",
// "name", "expiry", "bank"), a magnetic stripe and a signature panel on the rear.
DocumentDescription MakeCard(uint32_t seed);
// A page of printed text, white on both faces: 210 x 101.6 mm unless given its length along
// the track and its height (an A4 sheet fed short edge first is 297 x 210 mm).
DocumentDescription MakeFullPage(uint32_t seed, double widthMm = 210, double heightMm = 101.6);
// A 210 x 101.6 mm sheet with nothing on it.
DocumentDescription MakeBlankPage(uint32_t seed);
// One of the above by kind (the font is a cheque's).
DocumentDescription DescribeDocument(DocumentKind kind, codeline::Font font, uint32_t seed);

}  // namespace documents
