// The release notes shown with each package. Lines that several packages share are written
// once. The curly quotes of the original notes are kept, in UTF-8.
#pragma once

#define SORVEL_NOTE_PRODESK                                                                                        \
    "- HP ProDesk workstations freezing for a couple of minutes at boot time when PC is turned on with the Quirn " \
    "already connected to the USB."
#define SORVEL_NOTE_LITEON                                                                                          \
    "- When the LiteOn CIS is detected, the Front and Rear CIS offset values are corrected in order to avoid a "    \
    "\u201c"                                                                                                        \
    "Compression Error"                                                                                             \
    "\u201d"                                                                                                        \
    " caused by a too bright image background in case the working temperature of the CIS is highly different with " \
    "respect to the actual temperature during image calibration."
#define SORVEL_NOTE_RESET_SETTINGS "- FW parameters settings that are reset after start Feeding."
#define SORVEL_NOTE_FLASH_CHIP "- Support for new FLASH memory chip (board v.5.8+)"
#define SORVEL_NOTE_SLN "- SLN cartridge presence that sometimes is not properly recognized"

inline constexpr const char* kNotesHalvo = "- Photocells calibration that could cause the \"flashing red LED\" issue.";
inline constexpr const char* kNotesLorix = SORVEL_NOTE_LITEON;
inline constexpr const char* kNotesQuirn010018 =
    SORVEL_NOTE_PRODESK "\n- Possible FW stuck with red light at boot.\n" SORVEL_NOTE_RESET_SETTINGS
                        "\n\nWriting Flash parameters:\n- DEVICE_DATA_MAX_LENGTH_DOC_TYPE_1    --> 240";
inline constexpr const char* kNotesQuirn010263 = SORVEL_NOTE_PRODESK
    "\n" SORVEL_NOTE_LITEON "\n- Cropping error on 100 DPM devices @200 DPI.\n" SORVEL_NOTE_RESET_SETTINGS
    "\n\nWriting Flash parameters:\n- DEVICE_DATA_MAX_LENGTH_DOC_TYPE_1     --> 240\n"
    "- DEVICE_DATA_PASS_STOP_AFTER_POCKET_MM --> 38";
inline constexpr const char* kNotesQuirn0102131 = SORVEL_NOTE_PRODESK
    "\n" SORVEL_NOTE_RESET_SETTINGS "\n\nWriting Flash parameters:\n- DEVICE_DATA_MAX_LENGTH_DOC_TYPE_1    --> 240";
inline constexpr const char* kNotesQuirn0102164 = SORVEL_NOTE_SLN ".\n" SORVEL_NOTE_FLASH_CHIP;
inline constexpr const char* kNotesQuirn020111 =
    "- Support for VLD + TrueColor cards @600DPI\n"
    "- Update the CIS configuration management for RIGID CARD to fix the bright background too bright as done in "
    "FPGA\n" SORVEL_NOTE_FLASH_CHIP "\n" SORVEL_NOTE_SLN
    "\n\nWriting Flash parameters:\n"
    "- MANUFACTURING_DATA_CIS_MODEL --> 0x00010101 -> 65793\n"
    "- DEVICE_DATA_MODE_CARD_CIS_SAMPLING      --> CIS_SL_DPI_H_600_GL_CARD_US (672)\n"
    "- DEVICE_DATA_MODE_RIGID_300_CIS_SAMPLING --> CIS_SL_DPI_H_300_CARD_US (178)\n"
    "- DEVICE_DATA_MODE_RIGID_300_MOTOR_RAMP_SPEED --> 0x000F009F -> 983199\n"
    "- DEVICE_DATA_GATE_RIGID_CARD_PERIOD_DC  --> 0x00220011 -> 2228241\n"
    "- DEVICE_DATA_GATE_RIGID_CARD_DC100_TIME --> 0x00000014 -> 20\n"
    "- SYSTEM_DATA_MOTOR_TRACK_RIGID_MODE_BWD_FWD  --> 0x01000303 -> 16777987\n"
    "- SYSTEM_DATA_RAMP_BEGIN_END_TRACK_RIGID_300  --> 0x014A010E -> 21627150\n"
    "- SYSTEM_DATA_RAMP_LEN_STEPS_TRACK_RIGID_300  --> 0x00040002 -> 262146\n"
    "- SYSTEM_DATA_RAMP_BEGIN_END_TRACK_RIGID_TC   --> 0x04600424 -> 73401380\n"
    "- SYSTEM_DATA_RAMP_LEN_STEPS_TRACK_RIGID_TC   --> 0x00040002 -> 262146";
