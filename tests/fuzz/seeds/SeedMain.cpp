// fuzz_seeds <folder>: writes every fuzz target's seeds into <folder>/<target>.
#include <cstdio>

#include "seeds/Seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const char* root = argv[1];
    fuzz::WriteImageSeeds(fuzz::SeedFolder(root, "image_decoder_fuzz"));
    fuzz::WriteRegistrySeeds(fuzz::SeedFolder(root, "registry_fuzz"));
    fuzz::WriteIniSeeds(fuzz::SeedFolder(root, "ini_file_fuzz"));
    fuzz::WriteTrainingFileSeeds(fuzz::SeedFolder(root, "training_file_fuzz"));
    fuzz::WriteMagneticBlockSeeds(fuzz::SeedFolder(root, "magnetic_block_fuzz"));
    fuzz::WriteScannerBlockSeeds(fuzz::SeedFolder(root, "scanner_blocks_fuzz"));
    fuzz::WriteDeckSeeds(fuzz::SeedFolder(root, "deck_fuzz"));
    fuzz::WriteSnmpRecordSeeds(fuzz::SeedFolder(root, "snmp_record_fuzz"));
    fuzz::WriteIqaImageSeeds(fuzz::SeedFolder(root, "iqa_images_fuzz"));
    fuzz::WriteRelaySeeds(fuzz::SeedFolder(root, "relay_replies_fuzz"));
    fuzz::WriteFirmwareImageSeeds(fuzz::SeedFolder(root, "firmware_image_fuzz"));
    fuzz::WriteFlashFileSeeds(fuzz::SeedFolder(root, "flash_file_fuzz"));
    fuzz::WriteRequestMessageSeeds(fuzz::SeedFolder(root, "request_message_fuzz"));
    fuzz::WriteRequestServingSeeds(fuzz::SeedFolder(root, "request_serving_fuzz"));
    fuzz::WriteVarnekBitmapSeeds(fuzz::SeedFolder(root, "varnek_bitmap_fuzz"));
    fuzz::WriteVarnekModelSeeds(fuzz::SeedFolder(root, "varnek_model_fuzz"));
    fuzz::WriteGlyptorParamSeeds(fuzz::SeedFolder(root, "glyptor_params_fuzz"));
    fuzz::WriteDeviceReplySeeds(fuzz::SeedFolder(root, "device_replies_fuzz"));
    fuzz::WritePdfPageSeeds(fuzz::SeedFolder(root, "pdf_page_fuzz"));
    fuzz::WriteCorvanOcrSeeds(fuzz::SeedFolder(root, "corvanocr_request_fuzz"));
    fuzz::WriteHalvoLinkSeeds(fuzz::SeedFolder(root, "halvo_link_fuzz"));
    return 0;
}
