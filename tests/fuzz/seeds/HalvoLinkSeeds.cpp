// Seeds of the Halvo link: the answers of a scanner to each query in the target's order, reply
// frames made by the link's own writer, then the magnetic-sample count and one block of samples.
#include "halvo/protocol/LinkFrames.h"
#include "seeds/Seeds.h"

namespace fuzz {

void WriteHalvoLinkSeeds(const SeedFolder& folder) {
    std::vector<uint8_t> answers;
    const auto add = [&](const std::vector<uint8_t>& bytes) {
        answers.push_back(static_cast<uint8_t>(bytes.size()));
        answers.insert(answers.end(), bytes.begin(), bytes.end());
    };
    const auto reply = [&](uint16_t code, std::vector<uint8_t> payload) {
        std::vector<uint8_t> frame(payload.size() + halvo::kReplyHeaderBytes + halvo::kReplyTrailerBytes);
        halvo::BuildReplyFrame(code, payload.data(), static_cast<uint32_t>(payload.size()), frame.data(),
                               static_cast<uint32_t>(frame.size()));
        add(frame);
    };
    reply(halvo::kLinkDataId, {1, 2, 3, 4, 5});
    reply(halvo::kLinkNewDocId, {6, 0, 0, 0, 7, 8});
    reply(halvo::kLinkInPocketId, {9, 0, 0, 0});
    reply(halvo::kLinkJamDocuments, {2, 0, 0, 0});
    reply(halvo::kLinkModuleInfo, {0x5A});
    add({64, 0, 0, 0});  // 64 samples waiting
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), {static_cast<uint8_t>(i * 7), 0x80});
    add(std::vector<uint8_t>(samples.begin(), samples.begin() + 128));
    folder.Add("quiet-scanner", answers);
}

}  // namespace fuzz
