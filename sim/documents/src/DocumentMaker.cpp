// Seeded cheques, cards and pages: their code lines, printed and written fields and paper.
#include "documents/DocumentMaker.h"

#include <algorithm>
#include <cstdio>

#include "Random.h"
#include "TextFont.h"

namespace documents {

namespace {

// clang-format off
const char* const kBanks[] = {"FIRST HARBOR BANK", "NORTHFIELD SAVINGS BANK", "CEDAR VALLEY CREDIT UNION",
                              "MERIDIAN TRUST COMPANY", "BANQUE DU LITTORAL", "CAISSE DES VALLONS",
                              "GRANITE STATE BANK", "LAKESHORE NATIONAL"};
const char* const kPeople[] = {"MARGARET HOLLOWAY", "DANIEL R FORSYTHE", "ADELINE MARCHETTI", "TOMAS KOWALCZYK",
                               "J T WINSLOW", "PRIYA SUNDARAM", "OSCAR DELACROIX", "HELEN O'BRIEN",
                               "RUTH ABERNATHY", "SAMUEL OKONKWO"};
const char* const kFirms[] = {"ORCHARD LANE PLUMBING", "CITY OF EASTBROOK", "NORTHWIND SUPPLY CO",
                              "RIVERSIDE DENTAL GROUP", "HARBOR VIEW BAKERY", "SUMMIT ROOFING & SIDING",
                              "GREENLEAF SCHOOL DISTRICT", "BLUE HERON INSURANCE"};
const char* const kStreets[] = {"12 ELM STREET", "408 MAPLE AVENUE", "77 HARBOR ROAD", "1550 RIDGE DRIVE",
                                "9 RUE DES LILAS", "31 CHEMIN DU MOULIN"};
const char* const kTowns[] = {"SPRINGDALE", "EASTBROOK", "MILLBURY", "PORT ALDEN", "SAINT-AUBIN", "VALMONT"};
const char* const kWords[] = {"ACCOUNT", "BALANCE", "PAYMENT", "RECEIVED", "THANK", "YOU", "FOR", "YOUR",
                              "ORDER", "PLEASE", "RETURN", "THIS", "PORTION", "WITH", "THE", "AMOUNT",
                              "DUE", "BY", "INVOICE", "DATE", "SERVICE", "PERIOD", "TOTAL", "CREDIT"};
const char* const kTitles[] = {"STATEMENT OF ACCOUNT", "INVOICE", "REMITTANCE ADVICE", "DEPOSIT SLIP"};
const char* const kOnes[] = {"", "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN", "EIGHT", "NINE", "TEN",
                             "ELEVEN", "TWELVE", "THIRTEEN", "FOURTEEN", "FIFTEEN", "SIXTEEN", "SEVENTEEN",
                             "EIGHTEEN", "NINETEEN"};
const char* const kTens[] = {"", "", "TWENTY", "THIRTY", "FORTY", "FIFTY", "SIXTY", "SEVENTY", "EIGHTY",
                             "NINETY"};
// clang-format on

// Cheque paper: its tint and the colour of its pattern.
struct Tint {
    Colour paper;
    Colour ink;
};
const Tint kChequeTints[] = {
    {{0.86, 0.91, 0.95}, {0.55, 0.70, 0.92}},  // blue
    {{0.86, 0.94, 0.88}, {0.55, 0.85, 0.62}},  // green
    {{0.96, 0.94, 0.82}, {0.92, 0.80, 0.45}},  // yellow
    {{0.96, 0.88, 0.90}, {0.90, 0.60, 0.70}},  // pink
    {{0.92, 0.92, 0.91}, {0.70, 0.72, 0.78}},  // grey
};
// Card fronts: a gradient from the left colour to the right one.
const Tint kCardColours[] = {
    {{0.25, 0.35, 0.65}, {0.45, 0.60, 0.85}},
    {{0.25, 0.55, 0.40}, {0.50, 0.80, 0.60}},
    {{0.60, 0.25, 0.30}, {0.85, 0.50, 0.50}},
    {{0.60, 0.62, 0.65}, {0.85, 0.86, 0.88}},
};
const Colour kWhitePaper{0.94, 0.94, 0.93};

// The wording of a cheque by the country its font is used in.
struct ChequeWords {
    const char* order;
    const char* currency;
    const char* sign;
    char decimal;
};
const ChequeWords kUsWords{"PAY TO THE ORDER OF", "DOLLARS", "$", '.'};
const ChequeWords kFrenchWords{"A L'ORDRE DE", "EUROS", "EUR", ','};

template <size_t N>
const char* Pick(Random& random, const char* const (&list)[N]) {
    return list[random.Below(N)];
}

std::string Digits(Random& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random.Below(10));
    return digits;
}

std::string Padded(uint64_t value, int width) {
    std::string text = std::to_string(value);
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), '0') + text;
}

std::string NumberWords(uint32_t n) {
    if (n >= 1000) return NumberWords(n / 1000) + " THOUSAND" + (n % 1000 ? " " + NumberWords(n % 1000) : "");
    if (n >= 100) return std::string(kOnes[n / 100]) + " HUNDRED" + (n % 100 ? " " + NumberWords(n % 100) : "");
    if (n >= 20) return std::string(kTens[n / 10]) + (n % 10 ? std::string(" ") + kOnes[n % 10] : "");
    return n == 0 ? "ZERO" : kOnes[n];
}

void AddText(Face& face, const char* name, const std::string& text, double left, double bottom, double height,
             Ink ink) {
    face.texts.push_back({name, text, left, bottom, height, ink});
}

// Text fitted into `width` mm: its height lowered from `height` when it would not fit.
void AddFittedText(Face& face, const char* name, const std::string& text, double left, double bottom, double height,
                   double width, Ink ink) {
    const double fitted = std::min(height, height * width / std::max(TextWidth(text, height), 1e-9));
    AddText(face, name, text, left, bottom, fitted, ink);
}

void AddRule(Face& face, double left, double bottom, double right, double thickness = 0.25) {
    face.boxes.push_back({left, bottom, right, bottom + thickness});
}

void AddFrame(Face& face, double left, double bottom, double right, double top, double thickness = 0.3) {
    AddRule(face, left, bottom, right, thickness);
    AddRule(face, left, top - thickness, right, thickness);
    face.boxes.push_back({left, bottom, left + thickness, top});
    face.boxes.push_back({right - thickness, bottom, right, top});
}

TrackOffset RandomOffset(Random& random) {
    return {random.Uniform(3, 12), random.Uniform(0, 1.5), random.Uniform(4, 10)};
}

double RandomTilt(Random& random, double spread) { return std::clamp(spread * random.Normal(), -3.0, 3.0); }

// The code line of a cheque in its font's usual layout.
struct ChequeNumbers {
    uint32_t number;
    uint64_t cents;
    bool encodeAmount;
    std::string routing;  // nine digits with the check digit
    std::string account;
};

// The E-13B fields at their positions, counted from the line's right end: the amount in 1 to
// 12 (when encoded), the on-us field in 14 to 31 (its text against its right end), the routing
// field in 33 to 43 and, on business cheques, the auxiliary on-us field from 45 on. A line
// without its amount ends at its on-us field.
std::string E13bLine(const ChequeNumbers& n, bool business) {
    const std::string onUs = business ? n.account + "<" : n.account + "< " + Padded(n.number, 4);
    std::string line = ":" + n.routing + ": " + std::string(18 - onUs.size(), ' ') + onUs;
    if (business) line = "<" + Padded(n.number, 6) + "< " + line;
    if (n.encodeAmount) line += " ;" + Padded(n.cents, 10) + ";";
    return line;
}

std::string Cmc7Line(const ChequeNumbers& n, const std::string& interbank) {
    return Padded(n.number, 7) + " >" + interbank + "< " + n.account + ":";
}

std::string Amount(uint64_t cents, char decimal) {
    return std::to_string(cents / 100) + decimal + Padded(cents % 100, 2);
}

void ChequeFront(DocumentDescription& d, Random& random, const ChequeNumbers& n, const ChequeWords& words,
                 const Tint& tint) {
    const double w = d.widthMm, h = d.heightMm;
    Face& face = d.front;
    face.background.paper = tint.paper;
    for (size_t c = 0; c < 3; ++c) face.background.gradientTo[c] = std::min(0.97, tint.paper[c] + 0.04);
    face.background.pattern = Background::Pattern::Guilloche;
    face.background.patternInk = tint.ink;
    face.background.patternStrength = random.Uniform(0.18, 0.35);

    const std::string drawer = Pick(random, kPeople);
    const std::string payee = random.Chance(0.5) ? Pick(random, kPeople) : Pick(random, kFirms);
    // Rows between the code line's clear band and the drawer's address.
    const double low = 19, high = h - 15;
    const auto row = [&](double share) { return low + share * (high - low); };
    AddText(face, "drawer", drawer, 8, h - 9.5, 2.8, Ink::Printed);
    AddText(face, "address", std::string(Pick(random, kStreets)) + ", " + Pick(random, kTowns), 8, h - 13.5, 1.8,
            Ink::Printed);
    const std::string number = "NO " + std::to_string(n.number);
    AddText(face, "number", number, w - 8 - TextWidth(number, 2.6), h - 9.5, 2.6, Ink::Printed);

    const double date = row(0.85);
    AddText(face, "date label", "DATE", w - 62, date, 1.8, Ink::Printed);
    char dateText[16];
    std::snprintf(dateText, sizeof dateText, "%02u/%02u/%04u", 1 + random.Below(12), 1 + random.Below(28),
                  2023 + random.Below(3));
    AddText(face, "date", dateText, w - 50, date + 0.8, 3.0, Ink::Pen);
    AddRule(face, w - 52, date - 0.6, w - 10);

    const double payeeRow = row(0.58);
    const double boxLeft = w - 40;
    AddText(face, "order", words.order, 8, payeeRow, 1.8, Ink::Printed);
    const double payeeLeft = 10 + TextWidth(words.order, 1.8);
    AddFittedText(face, "payee", payee, payeeLeft + 2, payeeRow + 0.8, 3.2, boxLeft - payeeLeft - 8, Ink::Pen);
    AddRule(face, payeeLeft, payeeRow - 0.6, boxLeft - 4);
    AddFrame(face, boxLeft, payeeRow - 2, w - 8, payeeRow + 5.5);
    AddText(face, "sign", words.sign, boxLeft + 1.5, payeeRow, 2.6, Ink::Printed);
    const double amountLeft = boxLeft + 2.5 + TextWidth(words.sign, 2.6);
    AddFittedText(face, "amount", Amount(n.cents, words.decimal), amountLeft, payeeRow + 0.3, 3.2, w - 10 - amountLeft,
                  Ink::Pen);

    const double wordsRow = row(0.32);
    const std::string amountWords =
        NumberWords(static_cast<uint32_t>(n.cents / 100)) + " AND " + Padded(n.cents % 100, 2) + "/100";
    AddFittedText(face, "words", amountWords, 10, wordsRow + 0.8, 3.0, w - 40, Ink::Pen);
    AddRule(face, 8, wordsRow - 0.6, w - 26);
    AddText(face, "currency", words.currency, w - 24, wordsRow, 1.8, Ink::Printed);

    AddText(face, "bank", Pick(random, kBanks), 8, row(0.12), 2.8, Ink::Printed);
    AddText(face, "memo", "MEMO", 8, low + 0.4, 1.8, Ink::Printed);
    AddRule(face, 18, low, 70);
    AddFittedText(face, "signature", drawer, w - 58, low + 1, 3.4, 48, Ink::Pen);
    AddRule(face, w - 60, low, w - 8);
}

void ChequeRear(DocumentDescription& d, Random& random, const Tint& tint) {
    const double h = d.heightMm;
    Face& face = d.rear;
    face.background.paper = face.background.gradientTo = tint.paper;
    AddText(face, "endorse", "ENDORSE HERE", 10, h - 10, 2.0, Ink::Printed);
    for (int i = 1; i <= 3; ++i) AddRule(face, 8, h - 10 - 6.0 * i, 75);
    AddText(face, "notice", "DO NOT WRITE, STAMP OR SIGN BELOW THIS LINE", 8, h - 33.5, 1.5, Ink::Printed);
    AddRule(face, 8, h - 35, 80);
    if (random.Chance(0.6)) AddText(face, "endorsement", "FOR DEPOSIT ONLY", 10, h - 15.5, 3.0, Ink::Pen);
}

}  // namespace

int RoutingCheckDigit(std::string_view eightDigits) {
    if (eightDigits.size() != 8) return -1;
    static constexpr int kWeights[] = {3, 7, 1, 3, 7, 1, 3, 7};
    int sum = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (eightDigits[i] < '0' || eightDigits[i] > '9') return -1;
        sum += kWeights[i] * (eightDigits[i] - '0');
    }
    return (10 - sum % 10) % 10;
}

DocumentDescription MakeCheque(codeline::Font font, uint32_t seed) {
    Random random(static_cast<uint64_t>(seed) * 8 + 1);
    DocumentDescription d;
    d.kind = DocumentKind::Cheque;
    d.font = font;
    d.seed = seed;
    const bool e13b = font == codeline::Font::E13B;
    const bool business = e13b && random.Chance(0.3);
    d.widthMm = e13b ? (business ? 209.55 : 152.4) : 175;
    d.heightMm = e13b ? (business ? 88.9 : 69.85) : 80;

    ChequeNumbers n;
    n.number = e13b ? 100 + random.Below(business ? 999900 : 9900) : 1 + random.Below(9999999);
    n.cents = 100 + random.Below(999900);
    n.encodeAmount = e13b && random.Chance(0.5);
    const std::string district = Padded(1 + random.Below(12) + (random.Chance(0.3) ? 20 : 0), 2);
    const std::string eight = district + Digits(random, 6);
    n.routing = eight + static_cast<char>('0' + RoutingCheckDigit(eight));
    n.account = e13b ? Digits(random, 9 + static_cast<int>(random.Below(4))) : Digits(random, 12);
    d.codeline = e13b ? E13bLine(n, business) : Cmc7Line(n, Digits(random, 12));

    const Tint& tint = kChequeTints[random.Below(std::size(kChequeTints))];
    ChequeFront(d, random, n, e13b ? kUsWords : kFrenchWords, tint);
    ChequeRear(d, random, tint);
    d.tiltDegrees = RandomTilt(random, 1.0);
    d.offset = RandomOffset(random);
    return d;
}

DocumentDescription MakeCard(uint32_t seed) {
    Random random(static_cast<uint64_t>(seed) * 8 + 2);
    DocumentDescription d;
    d.kind = DocumentKind::Card;
    d.seed = seed;
    d.widthMm = 85.6;
    d.heightMm = 53.98;
    const double h = d.heightMm;
    const Tint& colours = kCardColours[random.Below(std::size(kCardColours))];
    d.front.background.paper = colours.paper;
    d.front.background.gradientTo = colours.ink;
    AddText(d.front, "bank", Pick(random, kBanks), 6, h - 9, 3.0, Ink::Printed);
    d.front.boxes.push_back({8, 26, 19, 34});  // the chip
    std::string number = Digits(random, 4);
    for (int group = 0; group < 3; ++group) number += " " + Digits(random, 4);
    AddText(d.front, "number", number, 6, 17, 3.4, Ink::Printed);
    AddText(d.front, "expiry label", "VALID THRU", 40, 11.5, 1.4, Ink::Printed);
    char expiry[8];
    std::snprintf(expiry, sizeof expiry, "%02u/%02u", 1 + random.Below(12), 26 + random.Below(6));
    AddText(d.front, "expiry", expiry, 56, 11, 2.2, Ink::Printed);
    AddText(d.front, "name", Pick(random, kPeople), 6, 6, 2.4, Ink::Printed);

    d.rear.background.paper = d.rear.background.gradientTo = {0.90, 0.90, 0.90};
    d.rear.boxes.push_back({0, h - 5.5 - 12.7, d.widthMm, h - 5.5});  // the magnetic stripe
    AddFrame(d.rear, 6, 24, 56, 32);
    AddText(d.rear, "signature label", "AUTHORIZED SIGNATURE", 6, 33, 1.2, Ink::Printed);
    AddText(d.rear, "service", "CUSTOMER SERVICE 1-800-555-0199", 6, 12, 1.4, Ink::Printed);
    // Cards are fed straight along the floor: tilted or lifted, they would leave the lower half
    // of the track.
    d.offset = RandomOffset(random);
    d.offset.liftMm = 0;
    return d;
}

DocumentDescription MakeFullPage(uint32_t seed, double widthMm, double heightMm) {
    Random random(static_cast<uint64_t>(seed) * 8 + 3);
    DocumentDescription d = MakeBlankPage(seed);
    d.kind = DocumentKind::FullPage;
    d.widthMm = widthMm;
    d.heightMm = heightMm;
    AddText(d.front, "title", Pick(random, kTitles), 12, d.heightMm - 14, 4.0, Ink::Printed);
    int line = 0;
    for (double bottom = d.heightMm - 24; bottom >= 12; bottom -= 6, ++line) {
        std::string text;
        while (true) {
            const std::string word = Pick(random, kWords);
            if (TextWidth(text + " " + word, 2.2) > d.widthMm - 24) break;
            text += (text.empty() ? "" : " ") + word;
        }
        AddText(d.front, line == 0 ? "body" : "", text, 12, bottom, 2.2, Ink::Printed);
    }
    d.tiltDegrees = RandomTilt(random, 0.6);
    d.offset = RandomOffset(random);
    return d;
}

DocumentDescription MakeBlankPage(uint32_t seed) {
    Random random(static_cast<uint64_t>(seed) * 8 + 4);
    DocumentDescription d;
    d.kind = DocumentKind::BlankPage;
    d.seed = seed;
    d.widthMm = 210;
    d.heightMm = 101.6;
    d.front.background.paper = d.front.background.gradientTo = kWhitePaper;
    d.rear.background = d.front.background;
    d.tiltDegrees = RandomTilt(random, 0.6);
    d.offset = RandomOffset(random);
    return d;
}

DocumentDescription DescribeDocument(DocumentKind kind, codeline::Font font, uint32_t seed) {
    switch (kind) {
        case DocumentKind::Cheque: return MakeCheque(font, seed);
        case DocumentKind::Card: return MakeCard(seed);
        case DocumentKind::FullPage: return MakeFullPage(seed);
        case DocumentKind::BlankPage: break;
    }
    return MakeBlankPage(seed);
}

}  // namespace documents
