// Seeds of the relay client: the replies of a service that knows one scanner, laid out by the
// relay protocol's record helpers, in the order of the client's exchanges (device list,
// start-up query, connection, control read and write, bulk read and test read each with their
// data, bulk write before and after its data, last USB error, drain, disconnection).
#include <cstring>

#include "protocol/UdsRecords.h"
#include "seeds/Seeds.h"

namespace fuzz {

namespace {

class Conversation {
public:
    // A reply of the command's size, done, with `fill` writing its fields.
    template <typename Fill>
    void Reply(uds::Command command, Fill fill) {
        std::vector<uint8_t> reply(uds::FindCommand(command)->replySize);
        // The drain's reply is one byte; every other starts as a record, its status done.
        if (command != uds::kDrain) {
            uds::BeginRecord(reply.data(), reply.size(), command);
            uds::Put32(reply.data(), uds::at::kStatus, uds::kStatusDone);
        }
        fill(reply.data());
        Add(reply);
    }
    void Reply(uds::Command command) {
        Reply(command, [](uint8_t*) {});
    }
    void Add(const std::vector<uint8_t>& bytes) {
        bytes_.push_back(static_cast<uint8_t>(bytes.size()));
        bytes_.push_back(static_cast<uint8_t>(bytes.size() >> 8));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

void WriteRelaySeeds(const SeedFolder& folder) {
    Conversation c;
    c.Reply(uds::kDeviceList, [](uint8_t* r) {
        std::memcpy(r + uds::at::kListEntries, "123456789", 10);
        uds::Put32(r, uds::at::kListCount, 1);
    });
    c.Reply(uds::kStartupQuery);
    c.Reply(uds::kConnect, [](uint8_t* r) { uds::Put32(r, uds::at::kMaxPacket, 512); });
    c.Reply(uds::kReadControl, [](uint8_t* r) {
        std::memcpy(r + uds::at::kReplyData, "\x10\x20\x30\x40", 4);
        uds::Put32(r, uds::at::kReplyCount, 4);
    });
    c.Reply(uds::kWriteControl);
    for (int read = 0; read < 2; ++read) {
        c.Reply(read ? uds::kTestReadBulk : uds::kReadBulk, [](uint8_t* r) { uds::Put32(r, uds::at::kAnnounced, 16); });
        c.Add(std::vector<uint8_t>(16, 0x5A));  // the data, after the client's acknowledge
    }
    c.Reply(uds::kWriteBulk);
    c.Reply(uds::kWriteBulk);  // after the data
    c.Reply(uds::kLastUsbError);
    c.Reply(uds::kDrain, [](uint8_t* r) { r[0] = 1; });
    c.Reply(uds::kDisconnect);
    folder.Add("one-scanner", c.Bytes());
}

}  // namespace fuzz
