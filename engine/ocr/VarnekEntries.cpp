// Binding of the neural reader's entries by name.
#include "ocr/VarnekEntries.h"

#include "ocr/BindEntry.h"

bool VarnekEntries::Bind(HMODULE module) {
    VarnekEntries bound;
    const bool all = module && BindEntry(module, "ocr_open_session", bound.openSession) &&
                     BindEntry(module, "ocr_close_session", bound.closeSession) &&
                     BindEntry(module, "ocr_get_session_type", bound.getSessionType) &&
                     BindEntry(module, "ocr_read_from_file", bound.readFromFile) &&
                     BindEntry(module, "ocr_read_from_bitmap", bound.readFromBitmap) &&
                     BindEntry(module, "ocr_set_config_folder", bound.setConfigFolder) &&
                     BindEntry(module, "ocr_get_text_area", bound.getTextArea) &&
                     BindEntry(module, "ocr_set_rejected_char", bound.setRejectedChar) &&
                     BindEntry(module, "ocr_add_rect_text", bound.addRectText) &&
                     BindEntry(module, "ocr_add_rect_text_ex", bound.addRectTextEx) &&
                     BindEntry(module, "ocr_reset_rect_text", bound.resetRectText) &&
                     BindEntry(module, "ocr_save_chars", bound.saveChars) &&
                     BindEntry(module, "ocr_get_scores", bound.getScores) &&
                     BindEntry(module, "ocr_set_space_settings", bound.setSpaceSettings) &&
                     BindEntry(module, "ocr_get_space_settings", bound.getSpaceSettings);
    *this = all ? bound : VarnekEntries();
    return all;
}
