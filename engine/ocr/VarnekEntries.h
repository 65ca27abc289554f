// The entry points of the neural code-line reader (libVarnek.so), bound by name.
#pragma once

#include "platform/wintypes.h"
#include "varnek/VarnekApi.h"

struct VarnekEntries {
    decltype(&ocr_open_session) openSession = nullptr;
    decltype(&ocr_close_session) closeSession = nullptr;
    decltype(&ocr_get_session_type) getSessionType = nullptr;
    decltype(&ocr_read_from_file) readFromFile = nullptr;
    decltype(&ocr_read_from_bitmap) readFromBitmap = nullptr;
    decltype(&ocr_set_config_folder) setConfigFolder = nullptr;
    decltype(&ocr_get_text_area) getTextArea = nullptr;
    decltype(&ocr_set_rejected_char) setRejectedChar = nullptr;
    decltype(&ocr_add_rect_text) addRectText = nullptr;
    decltype(&ocr_add_rect_text_ex) addRectTextEx = nullptr;
    decltype(&ocr_reset_rect_text) resetRectText = nullptr;
    decltype(&ocr_save_chars) saveChars = nullptr;
    decltype(&ocr_get_scores) getScores = nullptr;
    decltype(&ocr_set_space_settings) setSpaceSettings = nullptr;
    decltype(&ocr_get_space_settings) getSpaceSettings = nullptr;

    // Binds every entry from `module`; all of them are required. On failure every entry is
    // null again and false is answered.
    bool Bind(HMODULE module);
};
