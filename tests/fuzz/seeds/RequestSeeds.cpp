// Seeds of the request server's message reader: the requests and replies of the message
// catalogue as the writer makes them, padded and bare.
#include <string>

#include "requestserver/RequestMessage.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteRequestMessageSeeds(const SeedFolder& folder) {
    using namespace requestserver;
    static const char kPage[] = "BM\x3e\0\0\0\0\0\0\0\x3e\0\0\0\x28\0\0\0\x08\0\0\0\x01\0\0\0\x01\0\x01\0";
    const std::string page(kPage, sizeof kPage - 1);
    const std::string messages[] = {
        *WriteMessage(kRequestPrint, {"jobid"}, {7}, page),
        *WriteMessage(kRequestScanCard, {}, {}, ""),
        *WriteMessage(kReplyAccepted, {"front_dim", "rear_dim"}, {3, 2}, "abcde"),
        *WriteMessage(kReplyRefused, {}, {}, "Invalid request"),
    };
    int n = 0;
    for (const std::string& message : messages) {
        folder.Add("padded" + std::to_string(n), message);
        folder.Add("bare" + std::to_string(n++), message.substr(23, message.find("<//msg>") + 7 - 23));
    }
}

}  // namespace fuzz
