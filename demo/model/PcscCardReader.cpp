// The PC/SC chip-card probe.
#include "model/PcscCardReader.h"

#include <PCSC/winscard.h>

namespace demo {

int32_t PcscCardReader::Probe() {
    SCARDCONTEXT context = 0;
    LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (result != SCARD_S_SUCCESS) return static_cast<int32_t>(result);
    // From here on every path reaches SCardReleaseContext. The result stays that of the validation
    // or the connection, as the return codes of the disconnect and the release are not used.
    result = SCardIsValidContext(context);
    if (result == SCARD_S_SUCCESS) {
        SCARDHANDLE card = 0;
        DWORD protocol = 0;
        result = SCardConnect(context, reader_.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                              &card, &protocol);
        // SCARD_LEAVE_CARD ends the connection without resetting the card, which other programs
        // may be sharing.
        if (result == SCARD_S_SUCCESS) SCardDisconnect(card, SCARD_LEAVE_CARD);
    }
    SCardReleaseContext(context);
    return static_cast<int32_t>(result);
}

}  // namespace demo
